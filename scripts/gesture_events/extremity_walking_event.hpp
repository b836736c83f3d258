#pragma once
// Walking on the spot as one held game key: the two walking states press the current key, hold
// it while walking goes on (every step counts) and release it once walking has stopped for the
// release interval, measured from the end of the last step (a state held longer than a step
// lasts lets it go); four extremity triggers (up, down, left, right), each reached and held for
// the steering dwell interval, choose the current key. The shooter and gamepad events derive from
// it and replace some of its steps.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/run_context.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class ExtremityWalkingEvent : public SimpleGestureEvent {
public:
    // set_displays, walking_triggered, extremity_triggered, held, walking_released, extremity_released, clear
    static const NameSet& default_event_trigger_types();
    // The two walking states and the four walking extremities.
    static const NameSet& default_gesture_types();
    static const NameSet& bodypart_types();  // body

    // Reads "events/extremity_walking" (its "up_key" is the first key) and the two intervals of
    // "events/exercise_events". `context`: where set_up chooses the exercise set.
    explicit ExtremityWalkingEvent(RunContext& context, const std::optional<NameSet>& gesture_types = std::nullopt,
                                   const std::optional<NameSet>& event_trigger_types = std::nullopt);

    // Makes the exercise set whose exercises include walking the one in use, then "set_displays".
    void set_up() override;
    void update() override;
    bool _check_state() override;
    // Ends the after-release phase; a walking key still down goes up ("walking_released"), then "clear".
    void force_deactivate() override;

    struct Info {
        bool state = false;
        bool activated = false;
        int64_t repeats = 0;
        double released_time = 0;  // seconds on the monotonic clock
        std::optional<std::string> key;
        std::optional<double> reached_since;  // a steering circle reached, not yet held long enough
        double activated_time = 0;            // when a walking state began
        bool overlong = false;                // a walking state held longer than a step lasts
    };

    static bool is_walking_state(const std::string& gesture_type);
    // A gesture named "..._extremity": a steering circle.
    static bool is_extremity(const std::string& gesture_type);
    // Whether `gesture_type` presses or steers. Any other gesture the events file gives is only
    // watched: its pose class then takes part in the classification, so that a pose nearer to it
    // (a seated person's bent legs nearer to a squat) is not taken for a step; it fires nothing.
    static bool acts_on(const std::string& gesture_type);
    // The gesture name less its "_extremity" suffix.
    static std::string extremity_name(const std::string& gesture_type);

    RunContext& _context;
    Value _walking_keys = Value::map();  // "<direction>_key" -> key name
    double _exercise_release_interval = 0;
    double _hold_key_down_interval = 0;
    double _steering_dwell_interval = 0;
    double _longest_step_interval = 0;
    std::map<std::string, Info> _gesture_info_dict;
    std::string _current_key;
    bool _held_before_release = false;
    double _event_released_time = 0;

protected:
    virtual void _set_extremity_walking_attributes();
    virtual void _hold_walking_after_release();
    virtual void _walking_hold_action();
    virtual void _walking_release_action();
    virtual void _check_triggered();
    virtual void _extremity_trigger_action(const std::string& gesture_type);
    virtual void _walking_trigger_action(const std::string& gesture_type);
    virtual void _check_held();
    virtual void _hold_action(const std::string& gesture_type);
    virtual void _check_released();
    // A walking state held longer than the longest step is no step (a person sitting down): the
    // walking key goes up and stays up until that state ends.
    void _end_overlong_steps();
    virtual void _extremity_release_action(const std::string& gesture_type);

    // Whether the walking key is down: a walking state is stepping or the after-release phase lasts.
    bool _walking_key_down() const;
    int64_t _get_walking_repeats() const;
    double _time_since_state_released(const std::string& gesture_type) const;
    bool _slot_filled(const std::string& gesture_type) const;
    // Whether the hand has stayed in the steering circle of `gesture_type` long enough to steer.
    bool _steering_held(const std::string& gesture_type);
    // Whether a walking state is a step under way: activated and not held longer than a step.
    static bool _stepping(const Info& info) { return info.activated && !info.overlong; }
    void _reset(Info& info);

    Trigger<> _set_displays{_triggers, "set_displays"};
    Trigger<int64_t, std::string> _walking_triggered{_triggers, "walking_triggered"};    // repeats, key
    Trigger<std::string, int64_t> _extremity_triggered{_triggers, "extremity_triggered"};  // name, repeats
    Trigger<std::string> _held{_triggers, "held"};                                       // key
    Trigger<std::string> _walking_released{_triggers, "walking_released"};               // key
    Trigger<std::string, int64_t> _extremity_released{_triggers, "extremity_released"};  // name, repeats
    Trigger<> _clear{_triggers, "clear"};
};

}  // namespace vexmoro
