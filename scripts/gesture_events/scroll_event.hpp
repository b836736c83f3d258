#pragma once
// Scrolls with one hand's "scroll" gesture: once the gesture has been held
// "events/scroll/frames_for_switch" frames, every frame in which the index and middle fingertips
// are together (distance / palm height below "events/scroll/index_middle_distance_threshold")
// calls "scroll"(speed), speed = (middle tip y - middle upper joint y) / palm height + 0.15,
// unless |speed| < "events/scroll/movement_threshold".
#include <optional>

#include "gesture_events/simple_gesture_event.hpp"
#include "hand_module/hand_position.hpp"

namespace vexmoro {

class ScrollEvent : public SimpleGestureEvent {
public:
    ScrollEvent();
    void update() override;
    bool _check_state() override;
    // "scroll" must be bound.
    void set_trigger_functions(const TriggerFunctions& funcs) override;

    // nullopt when the hand's landmarks do not allow the measure.
    std::optional<bool> _index_middle_together(const HandPosition& position) const;
    std::optional<double> _get_tip_and_upperj_diff(const HandPosition& position) const;

    double _threshold = 0;
    double _movement_threshold = 0;
    double _n_frames_for_switch = 0;

private:
    Trigger<double> _scroll{_triggers, "scroll"};
};

}  // namespace vexmoro
