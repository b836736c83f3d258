#pragma once
// Fits the nose box to the user's head movement by voice: "left" records the nose as the box's
// up-left corner, "right" as its bottom-right corner, "reset" clears both. Once both corners are
// known, each corner command re-centres the box between them and hands the trigger named by the
// phrase (changed, centre, adjustment) for the nose box's bounds action. Writes go to the
// configuration in memory only.
#include <string>

#include "common/value.hpp"
#include "core/event_arguments.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class BoundariesNoseBoxEvent : public SimpleGestureEvent {
public:
    BoundariesNoseBoxEvent(const std::string& phrase, const std::string& direction);
    void update() override;
    bool _check_state() override;

    std::string _phrase;
    std::string direction;
    double sensitivity = 0;
    // Named by the phrase: (changed, centre, adjustment).
    Trigger<bool, FramePoint, double> _bound;
    // The configuration's own stored corner lists, read at each update.
    Value nose_box_up_left;
    Value nose_box_bot_right;
};

}  // namespace vexmoro
