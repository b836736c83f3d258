/*
 * Counts frames towards a mode switch and then calls the trigger of the opposite mode.
 * _check_state tells whether the hand contradicts the current mode, and update does the counting.
 */
#include "gesture_events/idle_state_change_event.hpp"

#include "gesture_events/hand_event_helpers.hpp"
#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

IdleStateChangeEvent::IdleStateChangeEvent(bool currently_idle)
    : SimpleGestureEvent({"facing_camera"}, {"active", "idle"}, {"hand"}), _currently_idle(currently_idle) {
    _gestures = {{"hand", {{"facing_camera", nullptr}}}};
    _n_frames_for_switch = Config::getinstance().get_data("events/idle_state_change/frames_for_switch").as_float();
}

void IdleStateChangeEvent::set_trigger_functions(const TriggerFunctions& funcs) {
    SimpleGestureEvent::set_trigger_functions(funcs);
    // Only the trigger this side calls is demanded; the other may stay unbound.
    require_triggers("IdleStateChangeEvent", _triggers, {_currently_idle ? "active" : "idle"});
}

bool IdleStateChangeEvent::_check_state() {
    const bool position_is_idle = _gestures["hand"]["facing_camera"] == nullptr;
    // True when hand and mode disagree: in an active mode (false) a missing hand (true) gives
    // true, a facing hand gives false.
    _state = _currently_idle != position_is_idle;
    return _state;
}

void IdleStateChangeEvent::update() {
    ++_frame_count;
    if (static_cast<double>(_frame_count) != _n_frames_for_switch) return;
    (_currently_idle ? _active : _idle)();
    // Starting again from 0 means another full count must pass before the trigger is called again.
    _frame_count = 0;
}

}  // namespace vexmoro
