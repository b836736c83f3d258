#pragma once
// Switches between an active and an idle mode: the event of an active mode (currently_idle false)
// calls "idle" once no hand has faced the camera for "events/idle_state_change/frames_for_switch"
// frames; the event of an idle mode calls "active" once a hand has faced it that long.
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class IdleStateChangeEvent : public SimpleGestureEvent {
public:
    explicit IdleStateChangeEvent(bool currently_idle = false);

    void update() override;
    bool _check_state() override;
    // The trigger of the event's own side ("active" in an idle mode, "idle" otherwise) must be bound.
    void set_trigger_functions(const TriggerFunctions& funcs) override;

    double _n_frames_for_switch = 0;
    int64_t _frame_count = 0;
    bool _currently_idle = false;

private:
    Trigger<> _active{_triggers, "active"};
    Trigger<> _idle{_triggers, "idle"};
};

}  // namespace vexmoro
