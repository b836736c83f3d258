/*
 * Supplies the vertical speed for the shared nose speed step, which does the waiting, the
 * small-speed cut and the sending.
 */
#include "gesture_events/nose_scroll_event.hpp"

#include "tools/config.hpp"

namespace vexmoro {

NoseScrollEvent::NoseScrollEvent() : NoseSpeedEvent("nose_scroll_up_gesture", "nose_scroll_down_gesture", "scroll") {
    auto& config = Config::getinstance();
    _n_frames_for_switch = config.get_data("events/nose_scroll/frames_for_switch").as_float();
    _change_direction = config.get_data("events/nose_scroll/change_direction").as_float();
}

double NoseScrollEvent::_get_nose_yposition() { return _nose_point().y; }

double NoseScrollEvent::_speed() {
    // The box centre may have moved since the last frame.
    const double centre_y = Config::getinstance().get_data("events/nose_tracking/nose_box_centre_Y").as_float();
    // The factor sets both sign and strength: nose y 0.7, centre 0.5 and factor -2 give -0.4.
    return (_get_nose_yposition() - centre_y) * _change_direction;
}

}  // namespace vexmoro
