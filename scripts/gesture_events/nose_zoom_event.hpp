#pragma once
// Zooms while making a fish face with the nose to one side: after max(2,
// "events/zoom/frames_for_switch") frames of the gesture, "zoom"(nose x - 0.5) every frame,
// nothing while |speed| < 0.05.
#include <string>

#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class NoseZoomEvent : public SimpleGestureEvent {
public:
    NoseZoomEvent();
    void update() override;
    bool _check_state() override;
    std::string _get_active_gesture();
    double _get_nose_xposition();

    double _n_frames_for_switch = 0;
};

}  // namespace vexmoro
