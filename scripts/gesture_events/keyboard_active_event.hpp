#pragma once
// Feeds the in-air keyboard: every frame while it is in the model, "move"(fingertips) with, for each
// hand whose "facing_camera" gesture is held, the set of (x, y, landmark name) of the fingers named
// by "events/keyboard/landmarks"; when it is removed, "clear"() once.
#include <map>
#include <string>
#include <vector>

#include "core/event_arguments.hpp"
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

    // Hand type -> its fingertips, for the hands facing the camera.
    Fingertips get_landmarks();

    std::map<std::string, std::vector<std::string>> _required_landmarks;

private:
    Trigger<Fingertips> _move{_triggers, "move"};
    Trigger<> _clear{_triggers, "clear"};
};

}  // namespace vexmoro
