#pragma once
// The nose box as a joystick: while a face is found, "move"(dx, dy) moves the cursor by the
// scaled distance of the nose beyond the box edges (0, 0 inside the box), and "nose_box" draws
// the box with the nose point; removal calls "remove_nose_box".
#include <cstdint>

#include "common/value.hpp"
#include "core/event_arguments.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class Config;

class NoseDirectionTrackingEventNoseBox : public SimpleGestureEvent {
public:
    NoseDirectionTrackingEventNoseBox();
    void update() override;
    void force_deactivate() override;
    bool _check_state() override;

    double _scaling_factor = 0;
    double _nose_box_percentage_size = 0;
    double nose_box_centre_X = 0;
    double nose_box_centre_Y = 0;

private:
    // The box's centre, size and the cursor scaling, as the configuration holds them now.
    void _read_box(Config& config);

    // The configuration's revision the box was read at.
    uint64_t _box_revision = 0;
    Trigger<double, double> _move{_triggers, "move"};
    Trigger<FramePoint> _nose_box{_triggers, "nose_box"};
    Trigger<> _remove_nose_box{_triggers, "remove_nose_box"};
};

}  // namespace vexmoro
