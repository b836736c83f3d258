#pragma once
// Typed calls from events to handlers. An event declares each trigger with the argument types it
// passes; a handler's action knows its operation's parameter types and trailing defaults. Binding
// a trigger to an action, once when the events are built, checks the count and the types and
// chooses each parameter's conversion, so the call of a frame converts nothing it need not, checks
// nothing and looks nothing up. `Value` stays where the data is data: arguments written in the
// events file (converted when bound), configuration values an event passes on, and operations that
// take any arguments (*args).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "common/errors.hpp"
#include "common/formatting.hpp"
#include "common/named_args.hpp"
#include "common/value.hpp"
#include "core/event_arguments.hpp"

namespace vexmoro {

// A binding that cannot work: a count or a type that the operation does not take. `trigger` names
// the trigger once the event knows it.
class BindError : public TypeError {
public:
    explicit BindError(const std::string& detail, std::string trigger = "")
        : TypeError(trigger.empty() ? detail : "trigger " + trigger + ": " + detail),
          detail_(detail),
          trigger_(std::move(trigger)) {}
    const std::string& detail() const { return detail_; }
    const std::string& trigger() const { return trigger_; }

private:
    std::string detail_;
    std::string trigger_;
};

// A C++ type as binding sees it: its identity, and its name for error texts.
struct ArgType {
    std::type_index id;
    std::string name;
};

namespace typed_call {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
std::string type_name() {
    if constexpr (std::is_same_v<T, bool>) return "bool";
    else if constexpr (std::is_integral_v<T>) return "int";
    else if constexpr (std::is_floating_point_v<T>) return "float";
    else if constexpr (std::is_same_v<T, std::string>) return "str";
    else if constexpr (std::is_same_v<T, Value>) return "value";
    else if constexpr (std::is_same_v<T, FramePoint>) return "point";
    else if constexpr (std::is_same_v<T, Fingertips>) return "fingertips";
    else if constexpr (std::is_same_v<T, std::vector<std::string>>) return "list of str";
    else if constexpr (std::is_same_v<T, std::vector<Value>>) return "list";
    else if constexpr (is_optional<T>::value) return type_name<typename T::value_type>() + " or None";
    else return "object";
}

// What an argument of type S can become as a parameter of type P.
template <class P, class S>
constexpr bool convertible() {
    if constexpr (std::is_same_v<S, P>) return true;
    else if constexpr (std::is_same_v<S, Value>) return requires(const Value& v) { FromValue<P>::get(v); };
    else if constexpr (std::is_same_v<P, Value>) return requires(const S& s) { { to_value(s) } -> std::same_as<Value>; };
    else if constexpr (std::is_same_v<P, bool>) return std::is_arithmetic_v<S> || std::is_same_v<S, std::string>;
    else if constexpr (std::is_arithmetic_v<P>) return std::is_arithmetic_v<S>;
    else if constexpr (is_optional<P>::value) {
        if constexpr (is_optional<S>::value) return convertible<typename P::value_type, typename S::value_type>();
        else return convertible<typename P::value_type, S>();
    } else return false;
}

template <class P, class S>
P convert(const S& s) {
    if constexpr (std::is_same_v<S, P>) return s;
    else if constexpr (std::is_same_v<S, Value>) return FromValue<P>::get(s);
    else if constexpr (std::is_same_v<P, Value>) return to_value(s);
    else if constexpr (std::is_same_v<P, bool>) {
        if constexpr (std::is_same_v<S, std::string>) return !s.empty();
        else return s != 0;
    } else if constexpr (std::is_arithmetic_v<P>) {
        // A fraction becomes a whole number as Python's int() makes it (a NaN or infinity fails).
        if constexpr (std::is_integral_v<P> && std::is_floating_point_v<S>) return static_cast<P>(float_to_int64(s));
        else return static_cast<P>(s);
    } else {
        if constexpr (is_optional<S>::value) {
            if (!s) return std::nullopt;
            return convert<typename P::value_type>(*s);
        } else {
            return convert<typename P::value_type>(s);
        }
    }
}

template <class P>
using Converter = P (*)(const void* argument);

template <class P, class S>
P convert_erased(const void* argument) {
    return convert<P>(*static_cast<const S*>(argument));
}

template <class P, class S>
Converter<P> converter_from() {
    if constexpr (convertible<P, S>()) return &convert_erased<P, S>;
    else return nullptr;
}

// The argument types events pass that may become a parameter of another type; any type becomes a
// parameter of the same type.
template <class P>
Converter<P> find_converter(const ArgType& from) {
    if (from.id == std::type_index(typeid(P))) return &convert_erased<P, P>;
    Converter<P> found = nullptr;
    auto consider = [&]<class S>(std::type_identity<S>) {
        if (!found && from.id == std::type_index(typeid(S))) found = converter_from<P, S>();
    };
    consider(std::type_identity<bool>{});
    consider(std::type_identity<int>{});
    consider(std::type_identity<int64_t>{});
    consider(std::type_identity<double>{});
    consider(std::type_identity<std::string>{});
    consider(std::type_identity<Value>{});
    consider(std::type_identity<std::optional<int64_t>>{});
    consider(std::type_identity<std::optional<std::string>>{});
    consider(std::type_identity<std::optional<FramePoint>>{});
    consider(std::type_identity<std::vector<std::string>>{});
    consider(std::type_identity<FramePoint>{});
    consider(std::type_identity<Fingertips>{});
    return found;
}

// The same count check and wording as a call with too many or too few arguments.
inline void check_count(const std::string& operation, std::size_t given, std::size_t total, std::size_t defaults) {
    try {
        detail::check_arity(operation, given, total, defaults);
    } catch (const TypeError& e) {
        throw BindError(e.what());
    }
}

// Where one parameter of a bound call comes from: the trigger's argument, converted, or a default.
template <class P>
struct ParameterSource {
    Converter<P> convert = nullptr;
    std::optional<P> fallback;
    P get(const void* const* arguments, std::size_t index) const {
        return convert ? convert(arguments[index]) : *fallback;
    }
};

}  // namespace typed_call

// A bound call: its arguments arrive as pointers to the trigger's values, of the types it was
// bound for.
using BoundCall = std::function<void(const void* const* arguments)>;

// An operation of a handler, as binding sees it.
class Operation {
public:
    explicit Operation(std::string name) : _name(std::move(name)) {}
    virtual ~Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // The operation's name as error texts give it.
    const std::string& name() const { return _name; }
    // A call taking arguments of `argument_types`; BindError when the operation cannot take them.
    virtual BoundCall bind(const std::vector<ArgType>& argument_types) const = 0;
    // A call of fixed arguments (data of the data files), converted here, once. TypeError when the
    // count or a value does not suit the operation.
    virtual std::function<void()> bind_values(const std::vector<Value>& arguments) const = 0;

private:
    std::string _name;
};

// An operation with typed parameters `Ps...`, the last of which may have defaults.
template <class Call, class... Ps>
class TypedOperation : public Operation {
public:
    // `defaults`: the values of the last parameters, in order (converted here).
    TypedOperation(std::string name, Call call, const std::vector<Value>& defaults)
        : Operation(std::move(name)), _call(std::move(call)), _default_count(defaults.size()) {
        if (defaults.size() > sizeof...(Ps)) throw TypeError(this->name() + "() has more defaults than parameters");
        set_defaults(defaults, std::index_sequence_for<Ps...>{});
    }

    BoundCall bind(const std::vector<ArgType>& argument_types) const override {
        typed_call::check_count(name(), argument_types.size(), sizeof...(Ps), _default_count);
        return bind_sources(argument_types, std::index_sequence_for<Ps...>{});
    }

    std::function<void()> bind_values(const std::vector<Value>& arguments) const override {
        typed_call::check_count(name(), arguments.size(), sizeof...(Ps), _default_count);
        return bind_fixed(arguments, std::index_sequence_for<Ps...>{});
    }

private:
    template <std::size_t... I>
    void set_defaults([[maybe_unused]] const std::vector<Value>& defaults, std::index_sequence<I...>) {
        const std::size_t first = sizeof...(Ps) - defaults.size();
        ((I >= first ? (void)(std::get<I>(_defaults) = FromValue<Ps>::get(defaults[I - first])) : (void)0), ...);
    }

    template <std::size_t I>
    auto source(const std::vector<ArgType>& types) const {
        using P = std::tuple_element_t<I, std::tuple<Ps...>>;
        typed_call::ParameterSource<P> source;
        if (I < types.size()) {
            source.convert = typed_call::find_converter<P>(types[I]);
            if (!source.convert) {
                throw BindError(name() + "() argument " + std::to_string(I + 1) + " must be " +
                                typed_call::type_name<P>() + ", not " + types[I].name);
            }
        } else {
            source.fallback = std::get<I>(_defaults);
        }
        return source;
    }

    template <std::size_t... I>
    BoundCall bind_sources([[maybe_unused]] const std::vector<ArgType>& types, std::index_sequence<I...>) const {
        if constexpr (sizeof...(I) == 0) {
            return [call = _call](const void* const*) { call(); };
        } else {
            auto sources = std::make_tuple(source<I>(types)...);
            return [call = _call, sources](const void* const* arguments) {
                call(std::get<I>(sources).get(arguments, I)...);
            };
        }
    }

    template <std::size_t... I>
    std::function<void()> bind_fixed([[maybe_unused]] const std::vector<Value>& arguments,
                                     std::index_sequence<I...>) const {
        std::tuple<Ps...> values{(I < arguments.size() ? FromValue<Ps>::get(arguments[I]) : *std::get<I>(_defaults))...};
        return [call = _call, values] { std::apply(call, values); };
    }

    Call _call;
    std::size_t _default_count;
    std::tuple<std::optional<Ps>...> _defaults;
};

// An operation that takes any arguments (*args): each becomes a value.
template <class Call>
class VariadicOperation : public Operation {
public:
    VariadicOperation(std::string name, Call call) : Operation(std::move(name)), _call(std::move(call)) {}

    BoundCall bind(const std::vector<ArgType>& argument_types) const override {
        std::vector<typed_call::Converter<Value>> converters;
        for (std::size_t i = 0; i < argument_types.size(); ++i) {
            converters.push_back(typed_call::find_converter<Value>(argument_types[i]));
            if (!converters.back()) {
                throw BindError(name() + "() argument " + std::to_string(i + 1) + " cannot be a value: " +
                                argument_types[i].name);
            }
        }
        return [call = _call, converters](const void* const* arguments) {
            std::vector<Value> values;
            values.reserve(converters.size());
            for (std::size_t i = 0; i < converters.size(); ++i) values.push_back(converters[i](arguments[i]));
            call(values);
        };
    }

    std::function<void()> bind_values(const std::vector<Value>& arguments) const override {
        return [call = _call, arguments] { call(arguments); };
    }

private:
    Call _call;
};

// A handler action: an operation, held by value, shared by every trigger bound to it.
class HandlerAction {
public:
    HandlerAction() = default;
    explicit HandlerAction(std::shared_ptr<const Operation> operation) : _operation(std::move(operation)) {}
    // An action that takes any arguments as values, as a `def f(*args)` does (recorders, tests).
    template <class F>
        requires std::is_invocable_v<F&, const std::vector<Value>&> && (!std::is_same_v<std::decay_t<F>, HandlerAction>)
    HandlerAction(F f)  // NOLINT: a callable of values is an action
        : _operation(std::make_shared<VariadicOperation<F>>("action", std::move(f))) {}

    explicit operator bool() const { return static_cast<bool>(_operation); }
    const std::string& name() const { return _operation->name(); }

    // A call for a trigger that passes arguments of `argument_types` (checked here, once).
    BoundCall bind(const std::vector<ArgType>& argument_types) const { return _operation->bind(argument_types); }
    // A call of fixed data arguments, converted here, once.
    std::function<void()> bind_values(const std::vector<Value>& arguments) const {
        return _operation->bind_values(arguments);
    }
    // One call with data arguments, converted and checked now: for callers at the data edge (a
    // keyboard layout's key actions) and tests.
    void operator()(const std::vector<Value>& arguments = {}) const { bind_values(arguments)(); }

private:
    std::shared_ptr<const Operation> _operation;
};

// The action of a callable with the typed parameters `Ps...`; `defaults` are the values of the last
// parameters. `name` names the operation in error texts.
template <class... Ps, class F>
HandlerAction typed_action(const std::string& name, F f, const std::vector<Value>& defaults = {}) {
    auto call = [f = std::move(f)](const Ps&... arguments) { f(arguments...); };
    return HandlerAction(std::make_shared<TypedOperation<decltype(call), Ps...>>(name, std::move(call), defaults));
}

// The action of a callable that takes any arguments as values.
template <class F>
HandlerAction variadic_action(const std::string& name, F f) {
    return HandlerAction(std::make_shared<VariadicOperation<F>>(name, std::move(f)));
}

template <class T>
ArgType arg_type() {
    return ArgType{std::type_index(typeid(T)), typed_call::type_name<T>()};
}

}  // namespace vexmoro
