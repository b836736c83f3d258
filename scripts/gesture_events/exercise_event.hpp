#pragma once
// The repetitions of one exercise, from the gestures of its activated states ("<state>_state").
// With a sequence interval configured, a repetition is a completed cycle:
// - an exercise of one state (a squat's "down") counts when the state has been entered and left
//   again within the longest hold (a squat held at the bottom, arms held up, for a count of ten);
//   nothing fires while the state lasts, and a state that lasts longer is none;
// - an exercise of several states counts them only in their configured order (walking: left,
//   right, left...), each within the interval of the one before: a state on its own, or out of
//   turn, counts nothing until the next one in order confirms it, so one leg seen twice is one
//   step and a pose passed through on the way into another exercise is none; "held" repeats at
//   the configured spacing while a counted state lasts;
// - a state whose gesture is gone for no longer than the gap interval (a few frames without the
//   whole body, or below the visibility gate) and comes back is the same state, not a new one.
// Without a sequence interval every activation of a state counts at once. For the action
// "key_down" the release is put off: "held" goes on for a configured time after the state ended,
// then "released" fires.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/run_context.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class ExerciseEvent : public SimpleGestureEvent {
public:
    static const NameSet& event_trigger_types();  // set_exercise_display, triggered, held, released, clear
    static const NameSet& bodypart_types();       // body

    // Reads the two interval settings and the entry "body_gestures/exercises/<mode>/<exercise_name>".
    // An unknown exercise fails with a KeyError naming it; a count to activate below 1 with a
    // ValueError. `context`: where set_up puts the exercise set `mode`.
    ExerciseEvent(RunContext& context, const std::string& exercise_name, const std::string& mode);

    // Makes `mode` the exercise set the body module classifies against, and shows the counters.
    void set_up() override;
    void update() override;
    bool _check_state() override;
    // Releases every activated state and a running release hold (a held key goes up), then clears
    // the counters.
    void force_deactivate() override;

    const std::string& get_exercise_name() const { return _exercise_name; }

    struct Info {
        bool state = false;
        bool activated = false;
        double released_time = 0;  // seconds on the monotonic clock
        double activated_time = 0;
        std::optional<double> gone_since;  // since when an activated state's gesture is missing
    };

    RunContext& _context;
    std::string _exercise_name;
    std::string _mode;
    double _exercise_release_interval = 0;
    double _hold_key_down_interval = 0;
    // None: the states count as they come, in any order.
    std::optional<double> _sequence_interval;
    double _state_gap_interval = 0;
    // How long the state of a one-state exercise may last and still count when it ends.
    double _longest_hold_interval = 0;
    Value _action_type;
    Value _key;
    int64_t _count_to_activate = 1;
    std::map<std::string, Info> _gesture_info_dict;
    // The activated states' gestures in the configured order; the one seen last, when, and whether
    // the states seen so far were in order (and so counted).
    std::vector<std::string> _state_order;
    std::string _last_state;
    double _last_state_time = 0;
    bool _in_sequence = false;
    int64_t _repeats = 0;
    bool _held_before_release = false;
    double _event_released_time = 0;

private:
    static std::vector<std::string> _set_gesture_types(const std::string& exercise_name, const std::string& mode);
    // Whether the state follows the one seen last in order and in time.
    bool _follows(const std::string& gesture_type, double now) const;
    // Whether repetitions are whole cycles of one state (counted when the state ends).
    bool _counts_cycles() const;
    // Whether an activated state's gesture has been gone for longer than a short loss; notes when
    // it went and forgets that when it is back.
    bool _gone(Info& info, bool slot_filled, double now) const;
    // Counts one repetition and fires "triggered".
    void _count();
    void _set_exercise_attributes();
    void _hold_exercise_after_release();
    void _release_action();
    void _check_triggered();
    void _trigger_action(const std::string& gesture_type);
    void _check_held();
    void _hold_action(const std::string& gesture_type);
    void _check_released();
    bool _slot_filled(const std::string& gesture_type) const;

    // The exercise's configured action type and key travel as they are written.
    Trigger<> _set_exercise_display{_triggers, "set_exercise_display"};
    // exercise, matching count, action, repeats, key
    Trigger<std::string, bool, Value, int64_t, Value> _triggered{_triggers, "triggered"};
    Trigger<Value, Value> _held{_triggers, "held"};      // action, key
    Trigger<Value, Value> _released{_triggers, "released"};  // action, key
    Trigger<> _clear{_triggers, "clear"};
};

}  // namespace vexmoro
