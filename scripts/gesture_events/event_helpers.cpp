#include "gesture_events/event_helpers.hpp"

#include "common/errors.hpp"

namespace vexmoro {

void call_trigger(std::map<std::string, HandlerAction>& triggers, const std::string& trigger,
                  const std::vector<Value>& args) {
    auto it = triggers.find(trigger);
    if (it != triggers.end() && it->second) it->second(args);
}

Landmark nose_point_of(const GesturePtr& gesture) {
    const std::optional<Landmark> nose = gesture->get_last_position()->get_landmark("nose_point");
    if (!nose) throw KeyError("nose_point");
    return *nose;
}

Value point_value(const Landmark& point) { return Value::list({Value(point.x), Value(point.y)}); }

}  // namespace vexmoro
