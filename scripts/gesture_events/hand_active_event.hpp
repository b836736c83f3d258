#pragma once
// The palm as a pointer: in every frame in which the watched hand gesture is held, "move"(x, y)
// gets the palm centre in camera fractions, unclamped and unsmoothed. HandActiveEvent watches
// "facing_camera"; GunMoveEvent (gun_move_event.hpp) watches "gun_move".
#include <string>

#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class PalmPointerEvent : public SimpleGestureEvent {
public:
    void update() override;
    bool _check_state() override;
    // "move" must be bound.
    void set_trigger_functions(const TriggerFunctions& funcs) override;

protected:
    PalmPointerEvent(std::string class_name, const std::string& gesture);

private:
    std::string _class_name;
    std::string _gesture;
    Trigger<double, double> _move{_triggers, "move"};
};

class HandActiveEvent : public PalmPointerEvent {
public:
    HandActiveEvent();
};

}  // namespace vexmoro
