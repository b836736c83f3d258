/*
 * Turns the newest gaze samples into at most one cursor move per update. The constructor leaves
 * the gesture's slot null, _check_state() reports whether it has been filled, and update()
 * dereferences it unchecked, so it must run only while _check_state() returns true.
 */
#include "gesture_events/eye_tracking_event.hpp"

#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

EyeTrackingEvent::EyeTrackingEvent()
    : SimpleGestureEvent({"gaze_nose3d_gesture"}, {"move"}, {"eye"}), _config(&Config::getinstance()) {
    _gestures = {{"eye", {{"gaze_nose3d_gesture", nullptr}}}};
}

bool EyeTrackingEvent::_check_state() {
    _state = _gestures["eye"]["gaze_nose3d_gesture"] != nullptr;
    return _state;
}

void EyeTrackingEvent::update() {
    const int64_t num_to_denoise = _config->get_data("modules/eye/num_to_denoise").as_int();
    const auto [gaze, nose] = _denoise(_gestures["eye"]["gaze_nose3d_gesture"]->get_last_n_positions(num_to_denoise));
    // Without a face box or nose point a mean stays empty, and mapping it would throw, so the
    // frame fires no move.
    if (gaze.empty() || nose.empty()) return;
    const auto [x, y] = _get_coor(gaze, nose);
    _move(x, y);
}

std::pair<double, double> EyeTrackingEvent::_get_coor(const GazeMean& eye_gaze, const GazeMean& nose3d) const {
    return gaze_coordinates(*_config, eye_gaze, nose3d);
}

std::pair<GazeMean, GazeMean> EyeTrackingEvent::_denoise(const std::vector<PositionPtr>& position_list) {
    return denoise_gaze(position_list);
}

}  // namespace vexmoro
