#pragma once
// Scrolls while smiling with the nose up or down: after "events/nose_scroll/frames_for_switch"
// frames of the gesture, "scroll"(speed) every frame, speed = (nose y - box centre y) x
// "events/nose_scroll/change_direction", nothing while |speed| < 0.05.
#include "gesture_events/nose_speed_event.hpp"

namespace vexmoro {

class NoseScrollEvent : public NoseSpeedEvent {
public:
    NoseScrollEvent();
    double _get_nose_yposition();

    double _change_direction = 0;

protected:
    double _speed() override;
};

}  // namespace vexmoro
