#pragma once
// The nose-box joystick without drawing: measured from the frame's middle (0.5, 0.5) and active
// only while the nose stands outside the box; "move"(dx, dy) in pixels.
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class NoseDirectionTrackingEvent : public SimpleGestureEvent {
public:
    NoseDirectionTrackingEvent();
    void update() override;
    bool _check_state() override;

    double _scaling_factor = 0;
    double _nose_box_percentage_size = 0;

private:
    Trigger<double, double> _move{_triggers, "move"};
};

}  // namespace vexmoro
