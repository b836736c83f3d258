/*
 * Tracks a hold in _click_held, which update sets when the gesture appears and _end_hold clears
 * when it goes. _check_state has to run before update in each frame, since update starts a hold
 * from _state.
 */
#include "gesture_events/click_press_event.hpp"

#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {
NameSet with_hand(const std::vector<std::string>& additional) {
    NameSet types(additional.begin(), additional.end());
    types.insert("hand");
    return types;
}
}  // namespace

ClickPressEvent::ClickPressEvent(const std::string& gesture_type, const std::vector<std::string>& additional_bodypart_types)
    : SimpleGestureEvent({gesture_type}, {"click", "press", "release"}, with_hand(additional_bodypart_types)),
      _gesture_type(gesture_type) {
    _gestures = {{"hand", {{gesture_type, nullptr}}}};
    Config::getinstance().get_data("events/click_press/frames_for_press");
}

bool ClickPressEvent::_check_state() {
    // The running hold keeps the event active for the frame after the gesture vanishes, so that
    // update still runs and sends the release.
    _state = _hand_holds() || _click_held;
    return _state;
}

void ClickPressEvent::update() {
    if (_state && !_click_held) {
        _click_held = true;
        if (_click) _click();
        else _press();
    }
    // Applies after a click as well as a press, so either is followed by one release.
    if (_click_held && !_hand_holds()) _end_hold();
}

void ClickPressEvent::_end_hold() {
    _click_held = false;
    _state = false;
    _release();
}

void ClickPressEvent::force_deactivate() {
    if (_click_held) _end_hold();
}

SingleHandExclusiveClickPressEvent::SingleHandExclusiveClickPressEvent(const std::string& gesture_type)
    : ClickPressEvent(gesture_type, {"off_hand"}) {
    _gestures["off_hand"] = {{gesture_type, nullptr}};
}

bool SingleHandExclusiveClickPressEvent::_check_state() {
    // While the other hand holds the gesture, the event stays active only to end a running hold.
    _state = _off_hand_holds() ? _click_held : (_hand_holds() || _click_held);
    return _state;
}

void SingleHandExclusiveClickPressEvent::update() {
    // Returning here also keeps the base class from starting a new hold while the other hand has
    // the gesture.
    if (_off_hand_holds()) {
        if (_click_held) _end_hold();
        return;
    }
    ClickPressEvent::update();
}

}  // namespace vexmoro
