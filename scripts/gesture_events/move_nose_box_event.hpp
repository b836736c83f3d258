#pragma once
// Moves the nose-box centre to the nose: once by itself in the first frame with a face, then at
// every recognition of the phrase while a face is tracked. The trigger named by the phrase gets
// the nose point.
#include <string>

#include "core/event_arguments.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class MoveNoseBoxEvent : public SimpleGestureEvent {
public:
    explicit MoveNoseBoxEvent(const std::string& phrase);
    void update() override;
    bool _check_state() override;

    std::string _phrase;
    bool setup_nose_box_at_startup = true;
    // Named by the phrase: the nose point.
    Trigger<FramePoint> _move_to;
};

}  // namespace vexmoro
