#pragma once
// Feeds the in-air keyboard: every frame while it is in the model, "move"(fingertips) with, for each
// hand whose "facing_camera" gesture is held, the set of (x, y, landmark name) of the fingers named
// by "events/keyboard/landmarks"; when it is removed, "clear"() once.
#include <map>
#include <string>
#include <vector>

#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class KeyboardActiveEvent : public SimpleGestureEvent {
public:
    // A finger name that is no finger of the hand fails here, with a ValueError naming it.
    KeyboardActiveEvent();

    void update() override;
    bool _check_state() override;
    void force_deactivate() override;
    // "move" and "clear" must be bound.
    void set_trigger_functions(const TriggerFunctions& funcs) override;

    // Hand type -> set of (x, y, name) tuples, for the hands facing the camera.
    Value get_landmarks();

    std::map<std::string, std::vector<std::string>> _required_landmarks;
};

}  // namespace vexmoro
