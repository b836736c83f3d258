#pragma once
// The nose as an absolute pointer: every frame with a face, "move"(x, y) gets the nose point in
// camera fractions; removal calls "level_change"() once (hides the area-of-interest rectangle).
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class NoseTrackingEvent : public SimpleGestureEvent {
public:
    NoseTrackingEvent();
    void update() override;
    void force_deactivate() override;
    bool _check_state() override;

private:
    Trigger<double, double> _move{_triggers, "move"};
    Trigger<> _level_change{_triggers, "level_change"};
};

}  // namespace vexmoro
