#pragma once
// The nose as an absolute pointer: every frame with a face, "move"(x, y) gets the nose point in
// camera fractions; removal calls "level_change"() once (hides the area-of-interest rectangle).
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

// The nose point of the last position of a gesture: [x, y] in camera fractions.
Value nose_point_of(const GesturePtr& gesture);
// Calls the bound action of `trigger` with `args`; an unbound trigger is skipped.
void call_trigger(std::map<std::string, HandlerAction>& triggers, const std::string& trigger,
                  const std::vector<Value>& args = {});

class NoseTrackingEvent : public SimpleGestureEvent {
public:
    NoseTrackingEvent();
    void update() override;
    void force_deactivate() override;
    bool _check_state() override;
};

}  // namespace vexmoro
