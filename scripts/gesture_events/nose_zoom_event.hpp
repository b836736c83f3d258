#pragma once
// Zooms while making a fish face with the nose to one side: after max(2,
// "events/zoom/frames_for_switch") frames of the gesture, "zoom"(nose x - 0.5) every frame,
// nothing while |speed| < 0.05.
#include "gesture_events/nose_speed_event.hpp"

namespace vexmoro {

class NoseZoomEvent : public NoseSpeedEvent {
public:
    NoseZoomEvent();
    double _get_nose_xposition();

protected:
    double _speed() override;
};

}  // namespace vexmoro
