#include "gesture_events/nose_tracking_event.hpp"

namespace vexmoro {

Value nose_point_of(const GesturePtr& gesture) { return gesture->get_last_position()->get_landmark("nose_point"); }

void call_trigger(std::map<std::string, HandlerAction>& triggers, const std::string& trigger,
                  const std::vector<Value>& args) {
    auto it = triggers.find(trigger);
    if (it != triggers.end() && it->second) it->second(args);
}

NoseTrackingEvent::NoseTrackingEvent()
    : SimpleGestureEvent({"nose_position_gesture"}, {"move", "level_change"}, {"head"}) {
    _gestures = {{"head", {{"nose_position_gesture", nullptr}}}};
}

bool NoseTrackingEvent::_check_state() {
    _state = _gestures["head"]["nose_position_gesture"] != nullptr;
    return _state;
}

void NoseTrackingEvent::update() {
    const Value nose = nose_point_of(_gestures["head"]["nose_position_gesture"]);
    call_trigger(_event_triggers, "move", {nose[0], nose[1]});
}

void NoseTrackingEvent::force_deactivate() { call_trigger(_event_triggers, "level_change"); }

}  // namespace vexmoro
