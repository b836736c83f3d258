#include "gesture_events/move_nose_box_event.hpp"

#include "gesture_events/event_helpers.hpp"

namespace vexmoro {

MoveNoseBoxEvent::MoveNoseBoxEvent(const std::string& phrase)
    : SimpleGestureEvent({phrase, "nose_position_gesture"}, {phrase}, {"speech", "head"}), _phrase(phrase) {
    _gestures = {{"speech", {{phrase, nullptr}}}, {"head", {{"nose_position_gesture", nullptr}}}};
    setup_nose_box_at_startup = true;
}

bool MoveNoseBoxEvent::_check_state() {
    const bool spoken = _gestures["speech"][_phrase] != nullptr;
    _state = (spoken || setup_nose_box_at_startup) && _gestures["head"]["nose_position_gesture"] != nullptr;
    return _state;
}

void MoveNoseBoxEvent::update() {
    const Landmark nose = nose_point_of(_gestures["head"]["nose_position_gesture"]);
    call_trigger(_event_triggers, _phrase, {point_value(nose)});
    setup_nose_box_at_startup = false;
}

}  // namespace vexmoro
