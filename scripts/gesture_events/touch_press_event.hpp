#pragma once
// A held touch from the dominant hand's gesture: "click" once when it starts, "press" every frame
// while it lasts (with the other hand's index fingertip (x, y) while that hand makes the same
// gesture, else none), "release" once when it ends or when the event is removed.
#include <map>
#include <optional>
#include <string>

#include "core/event_arguments.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class TouchPressEvent : public SimpleGestureEvent {
public:
    explicit TouchPressEvent(const std::string& gesture_type);

    void update() override;
    bool _check_state() override;
    void force_deactivate() override;

    std::string _gesture_type;
    // Only the "dom_hand" flag changes: true from the "click" until the "release".
    std::map<std::string, bool> _click_held;

private:
    GesturePtr& _slot(const std::string& type) { return _gestures[type][_gesture_type]; }
    // The other hand's index fingertip; none without one.
    std::optional<FramePoint> _off_hand_point();

    Trigger<> _click{_triggers, "click"};
    Trigger<std::optional<FramePoint>> _press{_triggers, "press"};
    Trigger<> _release{_triggers, "release"};
};

}  // namespace vexmoro
