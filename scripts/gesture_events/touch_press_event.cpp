/*
 * Turns the dominant hand's gesture into one touch with a start, a repeated press and an end.
 * Notices fill the slots and refresh _state, and update compares the slot with the held flag to
 * choose which trigger fires. The flag keeps _state true after the gesture has gone, until update
 * has sent the release.
 */
#include "gesture_events/touch_press_event.hpp"

#include "gesture_events/hand_event_helpers.hpp"
#include "gesture_events/event_helpers.hpp"

namespace vexmoro {

TouchPressEvent::TouchPressEvent(const std::string& gesture_type)
    : SimpleGestureEvent({gesture_type}, {"click", "press", "release"}, {"dom_hand", "off_hand"}),
      _gesture_type(gesture_type) {
    _gestures = {{"dom_hand", {{gesture_type, nullptr}}}, {"off_hand", {{gesture_type, nullptr}}}};
    _click_held = {{"dom_hand", false}, {"off_hand", false}};
}

bool TouchPressEvent::_check_state() {
    _state = _slot("dom_hand") != nullptr || _click_held["dom_hand"];
    return _state;
}

std::optional<FramePoint> TouchPressEvent::_off_hand_point() {
    auto position = hand_position_of(_slot("off_hand"));
    auto tip = position ? position->get_landmark("index_tip") : std::nullopt;
    if (!tip) return std::nullopt;
    return FramePoint{tip->x, tip->y};
}

void TouchPressEvent::update() {
    bool& held = _click_held["dom_hand"];
    // held refers to the map entry, so the frame that clicks also goes on to press.
    if (_state && !held) {
        held = true;
        _click();
    }
    if (!held) return;
    if (!_slot("dom_hand")) {
        held = false;
        _state = false;
        _release();
    } else {
        _press(_slot("off_hand") ? _off_hand_point() : std::nullopt);
    }
}

void TouchPressEvent::force_deactivate() {
    if (!_click_held["dom_hand"]) return;
    _click_held["dom_hand"] = false;
    _release();
}

}  // namespace vexmoro
