/*
 * Sends the palm centre of one watched hand gesture to "move". The gesture name given to the
 * constructor is also the key of the single slot that _check_state and update read, so the two
 * must stay equal.
 */
#include "gesture_events/hand_active_event.hpp"

#include "gesture_events/hand_event_helpers.hpp"
#include "gesture_events/event_helpers.hpp"

namespace vexmoro {

PalmPointerEvent::PalmPointerEvent(std::string class_name, const std::string& gesture)
    : SimpleGestureEvent({gesture}, {"move"}, {"hand"}), _class_name(std::move(class_name)), _gesture(gesture) {
    _gestures = {{"hand", {{gesture, nullptr}}}};
}

void PalmPointerEvent::set_trigger_functions(const TriggerFunctions& funcs) {
    SimpleGestureEvent::set_trigger_functions(funcs);
    require_triggers(_class_name, _triggers, {"move"});
}

bool PalmPointerEvent::_check_state() {
    _state = _gestures["hand"][_gesture] != nullptr;
    return _state;
}

void PalmPointerEvent::update() {
    auto position = hand_position_of(_gestures["hand"][_gesture]);
    auto centre = position ? position->get_landmark("palm_center") : std::nullopt;
    // An empty slot, a position that is not a hand's and a missing palm centre all end here,
    // without a call.
    if (!centre) return;
    _move(centre->x, centre->y);
}

HandActiveEvent::HandActiveEvent() : PalmPointerEvent("HandActiveEvent", "facing_camera") {}

}  // namespace vexmoro
