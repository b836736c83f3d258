#pragma once
// Zooms with both hands pinching ("index_pinch" on "dom_hand" and "off_hand"): the distance of the
// two index fingertips in mean palm heights is measured every frame; once both pinches have been
// held max(2, "events/zoom/frames_for_switch") frames, a change since the previous frame larger
// than "events/zoom/movement_threshold" calls "zoom"(change).
#include <optional>

#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class ZoomEvent : public SimpleGestureEvent {
public:
    ZoomEvent();
    void update() override;
    bool _check_state() override;
    // "zoom" must be bound.
    void set_trigger_functions(const TriggerFunctions& funcs) override;

    int64_t _get_frames_held();
    // nullopt when a hand's landmarks do not allow the measure.
    std::optional<double> _get_hands_dist();

    double _n_frames_for_switch = 2;
    double _movement_threshold = 0;
    // The previous frame's measure; none at first, after a mode change brings the event in too.
    std::optional<double> _last_hands_dist;

private:
    Trigger<double> _zoom{_triggers, "zoom"};
};

}  // namespace vexmoro
