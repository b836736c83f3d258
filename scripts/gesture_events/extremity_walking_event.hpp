#pragma once
// Walking on the spot as held game keys, for every body game. One state machine decides when:
// the keys go down with the first step, are held while the steps go on (every step counts) and
// go up once walking has stopped for the release interval, measured from the end of the last step;
// a walking state held longer than a step lasts (a person sitting down) lets them go until it ends.
// A circle acts once the hand has stayed in it for the steering dwell interval. What is pressed is
// each game's key policy, the virtual actions below: the walking game presses one current key,
// which its four circles (up, down, left, right) choose; the shooter and gamepad modes
// (game_mode_event) press key lists and buttons.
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

    // Reads "events/extremity_walking" (its "up_key" is the first key) and the intervals of
    // "events/exercise_events". `context`: where set_up chooses the exercise set.
    explicit ExtremityWalkingEvent(RunContext& context, const std::optional<NameSet>& gesture_types = std::nullopt,
                                   const std::optional<NameSet>& event_trigger_types = std::nullopt);

    // Makes the exercise set whose exercises include walking the one in use, then "set_displays".
    void set_up() override;
    void update() override;
    bool _check_state() override;
    // Ends the after-release phase; walking keys still down go up ("walking_released"), then "clear".
    void force_deactivate() override;

    static bool is_walking_state(const std::string& gesture_type);
    // Whether `gesture_type` presses or steers: a walking state or a circle. Any other gesture the
    // events file gives is only watched: its pose class then takes part in the classification, so
    // that a pose nearer to it (a seated person's bent legs nearer to a squat) is not taken for a
    // step; it fires nothing.
    static bool acts_on(const std::string& gesture_type);

protected:
    struct Info {
        bool state = false;
        bool activated = false;
        int64_t repeats = 0;       // a walking state's steps; a circle's completed visits
        double released_time = 0;  // seconds on the monotonic clock
        std::optional<std::string> key;
        std::optional<double> reached_since;  // a circle reached, not yet held long enough
        double activated_time = 0;            // when a walking state began
        bool overlong = false;                // a walking state held longer than a step lasts
    };

    // ---- The key policy: what a game presses when the state machine says so ----
    // `steps` steps began in this frame, already counted; they come after the frame's circles, so
    // that a circle reached with a step has chosen what it presses. The walking game presses its
    // key once a step, the counter showing the count including that step.
    virtual void _walking_trigger_action(int64_t steps);
    // Walking goes on: its keys are pressed again.
    virtual void _walking_hold_action();
    // Walking has stopped: its keys go up.
    virtual void _walking_release_action();
    // A circle acts, the hand having stayed in it; the walking game's circle chooses the current key.
    virtual void _extremity_trigger_action(const std::string& gesture_type);
    // The hand is still in the circle at the hold spacing: the walking game does nothing.
    virtual void _extremity_hold_action(const std::string&) {}
    // The hand has left the circle; its visit is counted already.
    virtual void _extremity_release_action(const std::string& gesture_type);

    // What the policies use.
    // The current key becomes `key`; the key walking holds now goes up before another takes its place.
    void _switch_current_key(const std::string& key);
    // Whether the walking keys are down: a walking state is stepping or the after-release phase lasts.
    bool _walking_key_down() const;
    int64_t _get_walking_repeats() const;

    RunContext& _context;
    // The walking game's "<direction>_key" -> key name; the game modes put their own map here.
    Value _walking_keys = Value::map();
    std::map<std::string, Info> _gesture_info_dict;
    std::string _current_key;

    Trigger<> _set_displays{_triggers, "set_displays"};
    Trigger<int64_t, std::string> _walking_triggered{_triggers, "walking_triggered"};    // repeats, key
    Trigger<std::string, int64_t> _extremity_triggered{_triggers, "extremity_triggered"};  // name, repeats
    Trigger<std::string> _held{_triggers, "held"};                                       // key
    Trigger<std::string> _walking_released{_triggers, "walking_released"};               // key
    Trigger<std::string, int64_t> _extremity_released{_triggers, "extremity_released"};  // name, repeats
    Trigger<> _clear{_triggers, "clear"};

private:
    // ---- The state machine, one phase a step ----
    void _set_extremity_walking_attributes();
    void _hold_walking_after_release();
    void _check_triggered();
    void _end_overlong_steps();
    void _check_held();
    void _check_released();
    // The walking keys go up and the after-release phase ends.
    void _end_walking();

    double _time_since_state_released(const std::string& gesture_type) const;
    bool _slot_filled(const std::string& gesture_type) const;
    // Whether the hand has stayed in the circle of `gesture_type` long enough to act.
    bool _steering_held(const std::string& gesture_type);
    // Whether a walking state is a step under way: activated and not held longer than a step.
    static bool _stepping(const Info& info) { return info.activated && !info.overlong; }
    void _reset(Info& info);

    double _exercise_release_interval = 0;
    double _hold_key_down_interval = 0;
    double _steering_dwell_interval = 0;
    double _longest_step_interval = 0;
    bool _held_before_release = false;  // a step has ended and the keys stay down for the release interval
    double _event_released_time = 0;
};

}  // namespace vexmoro
