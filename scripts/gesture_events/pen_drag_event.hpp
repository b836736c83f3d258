#pragma once
// A pen stroke from one hand gesture: "press" when it starts, "update" every held frame, "release"
// when it ends or when the event is removed; with "handlers/pen/pressure_enabled", also
// "update_pressure"(0..1024) every held frame, from the palm height between the calibrated
// "handlers/pen/min_depth" and "handlers/pen/max_depth".
#include <string>

#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class PenDragEvent : public SimpleGestureEvent {
public:
    // Reads "events/click_press/frames_for_press" (which only has to exist) and the pen settings.
    explicit PenDragEvent(const std::string& gesture_type);

    void update() override;
    bool _check_state() override;
    void force_deactivate() override;

    // Pressure for a palm height, always within 0..1024.
    int _calculate_pressure(double palm_height) const;

    std::string _gesture_type;
    bool _click_held = false;
    double _max_pressure = 0;
    double _min_pressure = 0;
    double _depth_range = 0;
    bool _pressure_enabled = false;

private:
    GesturePtr& _slot() { return _gestures["hand"][_gesture_type]; }

    Trigger<> _press{_triggers, "press"};
    Trigger<> _update{_triggers, "update"};
    Trigger<> _release{_triggers, "release"};
    Trigger<int64_t> _update_pressure{_triggers, "update_pressure"};
};

}  // namespace vexmoro
