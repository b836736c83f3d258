#pragma once
// Handler actions and the action tables from function name (as written in events.json) to an
// operation of a handler's shared object; each handler's table lives in its own file. An action holds the object and the operation and no
// argument; the event passes every argument positionally when it fires, and missing trailing
// arguments take the operation's defaults.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/named_args.hpp"

namespace vexmoro {

using HandlerAction = std::function<void(const std::vector<Value>&)>;
using ActionTable = std::vector<std::pair<std::string, HandlerAction>>;

// Action calling `(obj->*method)(args...)`; `defaults` are the values of the last parameters.
template <class Obj, class Base, class R, class... Ts>
HandlerAction bind_action(std::shared_ptr<Obj> obj, const std::string& op_name, R (Base::*method)(Ts...),
                          std::vector<Value> defaults = {}) {
    return [obj, method, op_name, defaults](const std::vector<Value>& args) {
        call_positional<Ts...>(
            op_name, [&](auto&&... a) { ((*obj).*method)(std::forward<decltype(a)>(a)...); }, args, defaults);
    };
}

template <class Obj, class Base, class R, class... Ts>
HandlerAction bind_action(std::shared_ptr<Obj> obj, const std::string& op_name, R (Base::*method)(Ts...) const,
                          std::vector<Value> defaults = {}) {
    return [obj, method, op_name, defaults](const std::vector<Value>& args) {
        call_positional<Ts...>(
            op_name, [&](auto&&... a) { ((*obj).*method)(std::forward<decltype(a)>(a)...); }, args, defaults);
    };
}

// Action for an operation that takes any number of positional arguments (`*args`).
template <class Obj, class Base, class R>
HandlerAction bind_variadic(std::shared_ptr<Obj> obj, R (Base::*method)(const std::vector<Value>&)) {
    return [obj, method](const std::vector<Value>& args) { ((*obj).*method)(args); };
}

// Action for a plain callable with typed parameters (mode changes, configuration switches).
template <class... Ts, class F>
HandlerAction bind_callable(const std::string& op_name, F f, std::vector<Value> defaults = {}) {
    return [f, op_name, defaults](const std::vector<Value>& args) { call_positional<Ts...>(op_name, f, args, defaults); };
}

}  // namespace vexmoro
