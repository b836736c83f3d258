#include "gesture_events/nose_scroll_event.hpp"

#include <cmath>

#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

NoseScrollEvent::NoseScrollEvent()
    : SimpleGestureEvent({"nose_scroll_up_gesture", "nose_scroll_down_gesture"}, {"scroll"}, {"head"}) {
    auto& config = Config::getinstance();
    _n_frames_for_switch = config.get_data("events/nose_scroll/frames_for_switch").as_float();
    _change_direction = config.get_data("events/nose_scroll/change_direction").as_float();
    _gestures = {{"head", {{"nose_scroll_up_gesture", nullptr}, {"nose_scroll_down_gesture", nullptr}}}};
}

bool NoseScrollEvent::_check_state() {
    auto& slots = _gestures["head"];
    _state = slots["nose_scroll_up_gesture"] != nullptr || slots["nose_scroll_down_gesture"] != nullptr;
    return _state;
}

std::string NoseScrollEvent::_get_active_gesture() {
    return _gestures["head"]["nose_scroll_up_gesture"] ? "nose_scroll_up_gesture" : "nose_scroll_down_gesture";
}

double NoseScrollEvent::_get_nose_yposition() {
    return nose_point_of(_gestures["head"][_get_active_gesture()]).y;
}

void NoseScrollEvent::update() {
    const GesturePtr& gesture = _gestures["head"][_get_active_gesture()];
    if (static_cast<double>(gesture->get_frames_held()) < _n_frames_for_switch) return;
    const double centre_y = Config::getinstance().get_data("events/nose_tracking/nose_box_centre_Y").as_float();
    const double speed = (_get_nose_yposition() - centre_y) * _change_direction;
    if (std::abs(speed) < 0.05) return;
    call_trigger(_event_triggers, "scroll", {Value(speed)});
}

}  // namespace vexmoro
