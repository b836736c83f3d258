/*
 * Sends the nose point to a trigger named by the phrase, when the phrase slot or the startup flag
 * asks for it and a nose position is present.
 */
#include "gesture_events/move_nose_box_event.hpp"

#include "gesture_events/event_helpers.hpp"

namespace vexmoro {

MoveNoseBoxEvent::MoveNoseBoxEvent(const std::string& phrase)
    : SimpleGestureEvent({phrase, "nose_position_gesture"}, {phrase}, {"speech", "head"}), _phrase(phrase) {
    _gestures = {{"speech", {{phrase, nullptr}}}, {"head", {{"nose_position_gesture", nullptr}}}};
    // The name is known only at run time, so the trigger is declared here and not in its member
    // initialiser.
    _triggers.declare(phrase, _move_to);
    setup_nose_box_at_startup = true;
}

bool MoveNoseBoxEvent::_check_state() {
    const bool spoken = _gestures["speech"][_phrase] != nullptr;
    _state = (spoken || setup_nose_box_at_startup) && _gestures["head"]["nose_position_gesture"] != nullptr;
    return _state;
}

void MoveNoseBoxEvent::update() {
    const Landmark nose = nose_point_of(_gestures["head"]["nose_position_gesture"]);
    _move_to(frame_point(nose));
    // Cleared only after a move, so startup waits for the first face.
    setup_nose_box_at_startup = false;
}

}  // namespace vexmoro
