#pragma once
// Clicks on a quick push of a palm facing the camera: a motion starts on the first frame whose palm
// height rises and ends on the first frame whose palm height falls; a rise of more than
// "events/hand_depth_click/min_distance" (relative to the start) within less than
// "events/hand_depth_click/max_duration" seconds calls "move"(x, y) of the palm centre at the
// start (when bound), then "click"().
#include <optional>

#include "core/landmark.hpp"
#include "gesture_events/simple_gesture_event.hpp"
#include "hand_module/hand_position.hpp"

namespace vexmoro {

class HandDepthClickEvent : public SimpleGestureEvent {
public:
    HandDepthClickEvent();

    void update() override;
    bool _check_state() override;
    // "click" must be bound.
    void set_trigger_functions(const TriggerFunctions& funcs) override;

    void _check_if_start_of_motion(double current_height, const HandPosition& hand_position);
    bool _check_if_valid_motion(double current_height) const;

    std::optional<double> _previous_height;
    std::optional<double> _start_height;
    std::optional<double> _time_started;
    std::optional<Landmark> _click_position;
    double _max_duration = 0;
    double _min_distance = 0;

private:
    Trigger<double, double> _move{_triggers, "move"};
    Trigger<> _click{_triggers, "click"};
};

}  // namespace vexmoro
