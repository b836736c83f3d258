#pragma once
// Fires "active" once when a combination of gestures is reached and held: every listed gesture in
// its desired presence (held or not held), and the least-held of those that must be held at exactly
// `frames_nr` frames. desired_gesture_states: body-part type -> gesture name -> true/false.
#include <map>
#include <optional>
#include <string>

#include "common/value.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class GesturesActiveEvent : public SimpleGestureEvent {
public:
    // A map of maps of truth values; anything else fails with a TypeError.
    explicit GesturesActiveEvent(const Value& desired_gesture_states, double frames_nr = 1);

    void update() override;
    bool _check_state() override;
    // "active" must be bound.
    void set_trigger_functions(const TriggerFunctions& funcs) override;

    // The frames held of the least-held gesture in a slot; nullopt when no slot holds one.
    std::optional<int64_t> _get_frames_held();

    std::map<std::string, std::map<std::string, bool>> _desired_gesture_states;
    double _n_frames_for_switch = 1;

private:
    Trigger<> _active{_triggers, "active"};
};

}  // namespace vexmoro
