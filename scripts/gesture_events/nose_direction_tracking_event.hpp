#pragma once
// The nose-box joystick without drawing: measured from the frame's middle (0.5, 0.5) and active
// only while the nose stands outside the box; "move"(dx, dy) in pixels.
#include <utility>

#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

// The joystick step of both nose direction events: each active direction gesture among the head
// slots counts scaling_factor x (|centre - nose| - size) on its axis, measured from
// (centre_x, centre_y); the result is (left - right, down - up), the "move" of the frame.
std::pair<double, double> nose_joystick_move(GestureSlots::mapped_type& head_slots, double scaling_factor, double size,
                                             double centre_x, double centre_y);

class NoseDirectionTrackingEvent : public SimpleGestureEvent {
public:
    NoseDirectionTrackingEvent();
    void update() override;
    bool _check_state() override;

    double _scaling_factor = 0;
    double _nose_box_percentage_size = 0;
};

}  // namespace vexmoro
