#pragma once
// Scrolls while smiling with the nose up or down: after "events/nose_scroll/frames_for_switch"
// frames of the gesture, "scroll"(speed) every frame, speed = (nose y - box centre y) x
// "events/nose_scroll/change_direction", nothing while |speed| < 0.05.
#include <string>

#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class NoseScrollEvent : public SimpleGestureEvent {
public:
    NoseScrollEvent();
    void update() override;
    bool _check_state() override;
    std::string _get_active_gesture();
    double _get_nose_yposition();

    double _n_frames_for_switch = 0;
    double _change_direction = 0;
};

}  // namespace vexmoro
