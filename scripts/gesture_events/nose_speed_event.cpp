/*
 * Waits until one of two head gestures has been held long enough, then sends the speed a subclass
 * computes from it. The subclass sets _n_frames_for_switch in its constructor; left at 0 it means
 * no wait.
 */
#include "gesture_events/nose_speed_event.hpp"

#include <cmath>
#include <utility>

#include "gesture_events/event_helpers.hpp"

namespace vexmoro {

NoseSpeedEvent::NoseSpeedEvent(std::string first_gesture, std::string second_gesture, std::string trigger)
    : SimpleGestureEvent({first_gesture, second_gesture}, {trigger}, {"head"}),
      _first(std::move(first_gesture)),
      _second(std::move(second_gesture)),
      _trigger(std::move(trigger)) {
    // Uses the members, because the constructor's parameters have been moved from by now.
    _gestures = {{"head", {{_first, nullptr}, {_second, nullptr}}}};
    _triggers.declare(_trigger, _send_speed);
}

bool NoseSpeedEvent::_check_state() {
    auto& slots = _gestures["head"];
    _state = slots[_first] != nullptr || slots[_second] != nullptr;
    return _state;
}

// Names the second gesture even when neither holds, so update and _nose_point rely on _check_state
// having returned true for the current slots.
std::string NoseSpeedEvent::_get_active_gesture() { return _gestures["head"][_first] ? _first : _second; }

Landmark NoseSpeedEvent::_nose_point() { return nose_point_of(_gestures["head"][_get_active_gesture()]); }

void NoseSpeedEvent::update() {
    const GesturePtr& gesture = _gestures["head"][_get_active_gesture()];
    if (static_cast<double>(gesture->get_frames_held()) < _n_frames_for_switch) return;
    const double speed = _speed();
    if (std::abs(speed) < 0.05) return;
    _send_speed(speed);
}

}  // namespace vexmoro
