#pragma once
// The action tables, from function name (as written in events.json) to an operation of a
// handler's shared object; each handler's table lives in its own file. An action holds the object
// and the operation with its parameter types and trailing defaults; binding it to an event's
// trigger, when the event is built, fixes how each argument reaches the operation.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/handler_action.hpp"

namespace vexmoro {

using ActionTable = std::vector<std::pair<std::string, HandlerAction>>;

// Action calling `(obj->*method)(args...)`; `defaults` are the values of the last parameters.
template <class Obj, class Base, class R, class... Ts>
HandlerAction bind_action(std::shared_ptr<Obj> obj, const std::string& op_name, R (Base::*method)(Ts...),
                          const std::vector<Value>& defaults = {}) {
    return typed_action<std::decay_t<Ts>...>(
        op_name, [obj, method](const std::decay_t<Ts>&... a) { ((*obj).*method)(a...); }, defaults);
}

template <class Obj, class Base, class R, class... Ts>
HandlerAction bind_action(std::shared_ptr<Obj> obj, const std::string& op_name, R (Base::*method)(Ts...) const,
                          const std::vector<Value>& defaults = {}) {
    return typed_action<std::decay_t<Ts>...>(
        op_name, [obj, method](const std::decay_t<Ts>&... a) { ((*obj).*method)(a...); }, defaults);
}

// Action for an operation that takes any number of positional arguments (`*args`).
template <class Obj, class Base, class R>
HandlerAction bind_variadic(std::shared_ptr<Obj> obj, const std::string& op_name,
                            R (Base::*method)(const std::vector<Value>&)) {
    return variadic_action(op_name, [obj, method](const std::vector<Value>& args) { ((*obj).*method)(args); });
}

// Action for a plain callable with typed parameters (mode changes, configuration switches).
template <class... Ts, class F>
HandlerAction bind_callable(const std::string& op_name, F f, const std::vector<Value>& defaults = {}) {
    return typed_action<Ts...>(op_name, std::move(f), defaults);
}

}  // namespace vexmoro
