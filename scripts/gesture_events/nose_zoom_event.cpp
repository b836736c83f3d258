/*
 * Supplies the horizontal speed for the shared nose speed step.
 */
#include "gesture_events/nose_zoom_event.hpp"

#include <algorithm>

#include "tools/config.hpp"

namespace vexmoro {

NoseZoomEvent::NoseZoomEvent() : NoseSpeedEvent("nose_zoom_in_gesture", "nose_zoom_out_gesture", "zoom") {
    // A configured 0 or 1 is raised to 2, while 5 stays 5.
    _n_frames_for_switch = std::max(2.0, Config::getinstance().get_data("events/zoom/frames_for_switch").as_float());
}

double NoseZoomEvent::_get_nose_xposition() { return _nose_point().x; }

// Nose x 0.75 gives 0.25, and 0.25 gives -0.25.
double NoseZoomEvent::_speed() { return _get_nose_xposition() - 0.5; }

}  // namespace vexmoro
