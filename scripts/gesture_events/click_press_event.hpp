#pragma once
// A hand gesture as a click, or as a press held for as long as the gesture lasts: in the gesture's
// first frame "click" (or, when no click is bound, "press"); in the frame it ends "release".
// SingleHandExclusiveClickPressEvent holds back while the other hand ("off_hand") makes the same
// gesture, and releases a running hold when the other hand takes over.
#include <string>
#include <vector>

#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class ClickPressEvent : public SimpleGestureEvent {
public:
    // Reads "events/click_press/frames_for_press" (which only has to exist).
    explicit ClickPressEvent(const std::string& gesture_type,
                             const std::vector<std::string>& additional_bodypart_types = {});

    void update() override;
    bool _check_state() override;
    // Releases a running hold, so no button stays down after the event is gone.
    void force_deactivate() override;

    std::string _gesture_type;
    bool _click_held = false;

protected:
    bool _hand_holds() { return _gestures["hand"][_gesture_type] != nullptr; }
    void _end_hold();

protected:
    Trigger<> _click{_triggers, "click"};
    Trigger<> _press{_triggers, "press"};
    Trigger<> _release{_triggers, "release"};
};

class SingleHandExclusiveClickPressEvent : public ClickPressEvent {
public:
    explicit SingleHandExclusiveClickPressEvent(const std::string& gesture_type);

    void update() override;
    bool _check_state() override;

private:
    bool _off_hand_holds() { return _gestures["off_hand"][_gesture_type] != nullptr; }
};

}  // namespace vexmoro
