#include "gesture_events/nose_zoom_event.hpp"

#include <algorithm>
#include <cmath>

#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

NoseZoomEvent::NoseZoomEvent()
    : SimpleGestureEvent({"nose_zoom_in_gesture", "nose_zoom_out_gesture"}, {"zoom"}, {"head"}) {
    _n_frames_for_switch = std::max(2.0, Config::getinstance().get_data("events/zoom/frames_for_switch").as_float());
    _gestures = {{"head", {{"nose_zoom_in_gesture", nullptr}, {"nose_zoom_out_gesture", nullptr}}}};
}

bool NoseZoomEvent::_check_state() {
    auto& slots = _gestures["head"];
    _state = slots["nose_zoom_in_gesture"] != nullptr || slots["nose_zoom_out_gesture"] != nullptr;
    return _state;
}

std::string NoseZoomEvent::_get_active_gesture() {
    return _gestures["head"]["nose_zoom_in_gesture"] ? "nose_zoom_in_gesture" : "nose_zoom_out_gesture";
}

double NoseZoomEvent::_get_nose_xposition() {
    return nose_point_of(_gestures["head"][_get_active_gesture()]).x;
}

void NoseZoomEvent::update() {
    const GesturePtr& gesture = _gestures["head"][_get_active_gesture()];
    if (static_cast<double>(gesture->get_frames_held()) < _n_frames_for_switch) return;
    const double speed = _get_nose_xposition() - 0.5;
    if (std::abs(speed) < 0.05) return;
    call_trigger(_event_triggers, "zoom", {Value(speed)});
}

}  // namespace vexmoro
