#pragma once
// Handler actions and the per-handler tables from function name (as written in events.json) to
// an operation of the shared handler object. An action holds the object and the operation and no
// argument; the event passes every argument positionally when it fires, and missing trailing
// arguments take the operation's defaults.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gesture_events/named_args.hpp"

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

// The tables, one per handler class with a table of its own. Each builds the actions on the
// object it is given; the dispatcher forms a table on every request.
class DesktopMouse;
class AOIMouse;
class DesktopTouch;
class DesktopPenInput;
class NoseBox;
class Keyboard;
class InAirKeyboard;
class Transcriber;
class CorrectionMode;
class SpeakerIdentification;
class ExerciseActions;
class ExtremityActions;
class ExtremityWalkingActions;
class FpsActions;
class GamepadActions;
class GamingJoystick;

ActionTable desktop_mouse_actions(const std::shared_ptr<DesktopMouse>& mouse);
ActionTable aoi_mouse_actions(const std::shared_ptr<AOIMouse>& mouse);
ActionTable desktop_touch_actions(const std::shared_ptr<DesktopTouch>& touch);
ActionTable desktop_pen_actions(const std::shared_ptr<DesktopPenInput>& pen);
ActionTable nose_box_actions(const std::shared_ptr<NoseBox>& nose_box);
ActionTable exercise_actions(const std::shared_ptr<ExerciseActions>& actions);
ActionTable extremity_actions(const std::shared_ptr<ExtremityActions>& actions);

}  // namespace vexmoro
