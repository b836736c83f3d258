#pragma once
// Reports the in-air keyboard's finger gestures of both hands: for every finger of
// "events/keyboard/landmarks" the gesture "<finger>_<events/keyboard/gesture_type>" on "dom_hand"
// and "off_hand"; "click"(hand, gesture, seconds held) every frame it is held, "release"(hand,
// gesture) in the frame it ends, and for every held one when the event is removed.
#include <map>
#include <string>

#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class KeyboardClickEvent : public SimpleGestureEvent {
public:
    KeyboardClickEvent();

    void update() override;
    bool _check_state() override;
    void force_deactivate() override;
    // "click" and "release" must be bound.
    void set_trigger_functions(const TriggerFunctions& funcs) override;

    void initialise_gestures();

    // Hand type -> gesture name -> held flag (true from the first "click" to the "release").
    std::map<std::string, std::map<std::string, bool>> _click_held;

private:
    Trigger<std::string, std::string, double> _click{_triggers, "click"};  // hand type, gesture, seconds held
    Trigger<std::string, std::string> _release{_triggers, "release"};    // hand type, gesture
};

}  // namespace vexmoro
