/*
 * Passes the nose position straight to the move trigger, without smoothing or a threshold here.
 */
#include "gesture_events/nose_tracking_event.hpp"

#include "gesture_events/event_helpers.hpp"

namespace vexmoro {

NoseTrackingEvent::NoseTrackingEvent()
    : SimpleGestureEvent({"nose_position_gesture"}, {"move", "level_change"}, {"head"}) {
    _gestures = {{"head", {{"nose_position_gesture", nullptr}}}};
}

bool NoseTrackingEvent::_check_state() {
    _state = _gestures["head"]["nose_position_gesture"] != nullptr;
    return _state;
}

void NoseTrackingEvent::update() {
    const Landmark nose = nose_point_of(_gestures["head"]["nose_position_gesture"]);
    _move(nose.x, nose.y);
}

// Called on removal even if no nose was ever seen, since nothing records earlier moves.
void NoseTrackingEvent::force_deactivate() { _level_change(); }

}  // namespace vexmoro
