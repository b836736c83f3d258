#pragma once
// Calling typed C++ code with dynamic arguments: the named "args" of an events.json entry become
// constructor arguments, and values become typed parameters (FromValue). Wrong names and wrong
// counts are TypeErrors with Python's wording, so a broken data file is reported the same way
// whichever class it names.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/errors.hpp"
#include "common/value.hpp"

namespace vexmoro {

// A runtime error that carries several values and prints them like a tuple:
// ('Attempt to get an undefined event :', 'Foo'). The values stay separate for callers.
class ValuesRuntimeError : public RuntimeError {
public:
    explicit ValuesRuntimeError(std::vector<Value> values)
        : RuntimeError(Value::tuple(values).repr()), values_(std::move(values)) {}
    // The same values, shown after the place that asked for them ("<file>: <entry>: ('...', 'x')").
    ValuesRuntimeError(std::vector<Value> values, const std::string& place)
        : RuntimeError(place + ": " + Value::tuple(values).repr()), values_(std::move(values)) {}
    const std::vector<Value>& values() const { return values_; }

private:
    std::vector<Value> values_;
};

// ---- Value to C++ parameter conversion --------------------------------------------------------

template <class T>
struct FromValue;

template <>
struct FromValue<Value> {
    static Value get(const Value& v) { return v; }
};
template <>
struct FromValue<bool> {
    // Parameters documented as truth values accept any value, as an `if x:` test would.
    static bool get(const Value& v) { return v.is_bool() ? v.as_bool() : v.truthy(); }
};
template <>
struct FromValue<int> {
    static int get(const Value& v) { return static_cast<int>(v.is_bool() ? v.as_bool() : v.as_int()); }
};
template <>
struct FromValue<long> {
    static long get(const Value& v) { return static_cast<long>(v.is_bool() ? v.as_bool() : v.as_int()); }
};
template <>
struct FromValue<long long> {
    static long long get(const Value& v) { return v.is_bool() ? v.as_bool() : v.as_int(); }
};
template <>
struct FromValue<double> {
    static double get(const Value& v) { return v.as_float(); }
};
template <>
struct FromValue<float> {
    static float get(const Value& v) { return static_cast<float>(v.as_float()); }
};
template <>
struct FromValue<std::string> {
    static std::string get(const Value& v) { return v.as_text(); }
};
template <>
struct FromValue<ValueList> {
    static ValueList get(const Value& v) { return v.as_list(); }
};
template <>
struct FromValue<ValueMap> {
    static ValueMap get(const Value& v) { return v.as_map(); }
};
template <class T>
struct FromValue<std::optional<T>> {
    static std::optional<T> get(const Value& v) {
        if (v.is_none()) return std::nullopt;
        return FromValue<T>::get(v);
    }
};
template <class T>
struct FromValue<std::vector<T>> {
    static std::vector<T> get(const Value& v) {
        std::vector<T> out;
        for (const auto& item : v.as_list()) out.push_back(FromValue<T>::get(item));
        return out;
    }
};

template <class T>
struct FromValue<std::set<T>> {
    static std::set<T> get(const Value& v) {
        std::set<T> out;
        for (const auto& item : v.as_list()) out.insert(FromValue<T>::get(item));
        return out;
    }
};

template <class T>
auto from_value(const Value& v) {
    return FromValue<std::remove_cv_t<std::remove_reference_t<T>>>::get(v);
}

// ---- Named arguments (events.json "args") -----------------------------------------------------

struct Param {
    Param(const char* n) : name(n) {}  // NOLINT: a bare name is a required parameter
    Param(const char* n, Value d) : name(n), default_value(std::move(d)) {}
    std::string name;
    std::optional<Value> default_value;
};

// An "args" map that does not fit the constructor: a wrong or missing name (parameter() empty)
// or a value of the wrong kind for parameter(). The text is Python's; whoever read the map from a
// file adds where it stands there.
class ArgumentError : public TypeError {
public:
    ArgumentError(std::string parameter, const std::string& message)
        : TypeError(message), parameter_(std::move(parameter)) {}
    const std::string& parameter() const { return parameter_; }

private:
    std::string parameter_;
};

// Matches an "args" map against a constructor's parameter list, by name.
class NamedArgs {
public:
    NamedArgs(const std::string& callable, const Value& args, const std::vector<Param>& params) {
        if (!args.is_map()) {
            throw ArgumentError("", callable + "() argument after ** must be a mapping, not " + args.type_name());
        }
        for (const auto& [key, value] : args.as_map()) {
            bool known = false;
            for (const auto& p : params) known = known || p.name == key;
            if (!known) throw ArgumentError("", callable + ".__init__() got an unexpected keyword argument '" + key + "'");
        }
        std::vector<std::string> missing;
        for (const auto& p : params) {
            names_.push_back(p.name);
            if (const Value* given = args.as_map().find(p.name)) {
                values_.push_back(*given);
            } else if (p.default_value) {
                values_.push_back(*p.default_value);
            } else {
                missing.push_back(p.name);
                values_.emplace_back();
            }
        }
        if (!missing.empty()) {
            std::string names;
            for (std::size_t i = 0; i < missing.size(); ++i) {
                if (i > 0) names += (i + 1 == missing.size()) ? (missing.size() > 2 ? ", and " : " and ") : ", ";
                names += "'" + missing[i] + "'";
            }
            throw ArgumentError("", callable + ".__init__() missing " + std::to_string(missing.size()) +
                                        " required positional argument" + (missing.size() > 1 ? "s" : "") + ": " + names);
        }
    }
    const Value& at(std::size_t i) const { return values_.at(i); }
    std::size_t size() const { return values_.size(); }
    // Parameter i as a T; a value that does not convert is an ArgumentError naming the parameter.
    template <class T>
    auto get(std::size_t i) const {
        try {
            return from_value<T>(values_.at(i));
        } catch (const TypeError& e) {
            throw ArgumentError(names_.at(i), e.what());
        } catch (const ValueError& e) {
            throw ArgumentError(names_.at(i), e.what());
        }
    }

private:
    std::vector<Value> values_;
    std::vector<std::string> names_;
};

// ---- Positional arguments with trailing defaults ----------------------------------------------

namespace detail {

inline void check_arity(const std::string& callable, std::size_t given, std::size_t total, std::size_t defaults) {
    const std::size_t required = total - defaults;
    if (given < required) {
        throw TypeError(callable + "() missing " + std::to_string(required - given) + " required positional argument" +
                        (required - given > 1 ? "s" : ""));
    }
    if (given > total) {
        std::string takes = defaults == 0 ? std::to_string(total)
                                          : "from " + std::to_string(required) + " to " + std::to_string(total);
        throw TypeError(callable + "() takes " + takes + " positional argument" + (total == 1 && defaults == 0 ? "" : "s") +
                        " but " + std::to_string(given) + (given == 1 ? " was" : " were") + " given");
    }
}

}  // namespace detail

}  // namespace vexmoro
