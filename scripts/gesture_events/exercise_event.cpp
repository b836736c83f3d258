/*
 * Counts the repetitions of a body exercise and turns them into triggered, held and released
 * signals. _check_state marks a state whose gesture slot is filled, and update takes each marked
 * state through activation, held signals and release. Without a sequence interval each activation
 * counts; with one, two or more states count when they follow one another in order, and a single
 * state counts when it ends. A "key_down" exercise stays held for a while after its state ends,
 * and until that hold is over no state is triggered or released by update.
 */
#include "gesture_events/exercise_event.hpp"

#include <algorithm>

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "common/formatting.hpp"
#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {

// The exercise's entry; an exercise the mode lacks is named in the failure with the file.
Setting exercise_entry(const std::string& exercise_name, const std::string& mode) {
    const Setting exercises = Config::getinstance().get_data("body_gestures/exercises/" + mode);
    if (!exercises.contains(exercise_name))
        throw KeyError(exercises.where() + ": JSON path does not exist: no exercise '" + printable_text(exercise_name) + "'");
    return exercises[exercise_name];
}

}  // namespace

const NameSet& ExerciseEvent::event_trigger_types() {
    static const NameSet names{"set_exercise_display", "triggered", "held", "released", "clear"};
    return names;
}

const NameSet& ExerciseEvent::bodypart_types() {
    static const NameSet names{"body"};
    return names;
}

std::vector<std::string> ExerciseEvent::_set_gesture_types(const std::string& exercise_name, const std::string& mode) {
    std::vector<std::string> types;
    // A state "down" with a truthy "activated" becomes the slot name "down_state"; other states
    // get no slot. The list keeps the order of the entries, which _follows relies on.
    for (const auto& [state, entry] : exercise_entry(exercise_name, mode)["states"].members())
        if (entry["activated"].truthy()) types.push_back(state + "_state");
    return types;
}

ExerciseEvent::ExerciseEvent(RunContext& context, const std::string& exercise_name, const std::string& mode)
    : SimpleGestureEvent(NameSet{}, event_trigger_types(), bodypart_types()),
      _context(context),
      _exercise_name(exercise_name),
      _mode(mode) {
    _set_exercise_attributes();
    _state_order = _set_gesture_types(exercise_name, mode);
    _gesture_types = NameSet(_state_order.begin(), _state_order.end());
    const double now = perf_counter();
    for (const auto& type : _gesture_types) {
        _gestures["body"][type] = nullptr;
        Info info;
        info.released_time = now;
        _gesture_info_dict[type] = info;
    }
    // Does nothing when the loop has made the "body" map; with no activated state it adds an empty
    // one.
    _gestures.emplace("body", std::map<std::string, GesturePtr>{});
    _repeats = 0;
    _held_before_release = false;
    _event_released_time = now;
}

void ExerciseEvent::_set_exercise_attributes() {
    Config& config = Config::getinstance();
    _exercise_release_interval = config.get_data("events/exercise_events/exercise_release_interval").as_float();
    _hold_key_down_interval = config.get_data("events/exercise_events/hold_key_down_interval").as_float();
    // Without this setting _sequence_interval stays empty, which selects plain counting, and the
    // two settings that go with it are not read.
    const Value sequence = config.get_data("events/exercise_events/sequence_interval");
    if (!sequence.is_none()) {
        _sequence_interval = sequence.as_float();
        _state_gap_interval = config.get_data("events/exercise_events/state_gap_interval").as_float();
        _longest_hold_interval = config.get_data("events/exercise_events/longest_hold_interval").as_float();
    }
    const Setting entry = exercise_entry(_exercise_name, _mode);
    _action_type = entry["action"];
    _key = entry["key"];
    const Setting count = entry["count_to_activate"];
    // The matching repetitions are counted modulo this number, so it must be a whole number >= 1.
    if (!count.is_int() || count.as_int() < 1) count.refuse("a whole number of at least 1");
    _count_to_activate = count.as_int();
}

bool ExerciseEvent::_slot_filled(const std::string& gesture_type) const {
    return slot_filled(_gestures, "body", gesture_type);
}

void ExerciseEvent::set_up() {
    _context.set_exercise_set(_mode);
    _set_exercise_display();
}

void ExerciseEvent::update() {
    // An expired hold is released before the checks below, so a gesture that is already back can
    // trigger in this same update.
    if (_held_before_release) _hold_exercise_after_release();
    // With a sequence interval a state ends only once its gesture has been gone for longer than a
    // short loss, so one that is back after longer ends first and begins anew in this frame.
    if (_sequence_interval) _check_released();
    _check_triggered();
    _check_held();
    if (!_sequence_interval) _check_released();
}

void ExerciseEvent::_hold_exercise_after_release() {
    const double now = perf_counter();
    if (now - _event_released_time < _exercise_release_interval) {
        bool due = false;
        // released_time also marks the last held signal. With one state, a release interval of 1.0
        // s and a hold interval of 0.3 s, held fires at the earliest just after 0.3, 0.6 and 0.9
        // s, and the release comes at the first update from 1.0 s on.
        for (const auto& [type, info] : _gesture_info_dict) due = due || now - info.released_time > _hold_key_down_interval;
        if (!due) return;
        _held(_action_type, _key);
        for (auto& [type, info] : _gesture_info_dict) info.released_time = perf_counter();
        return;
    }
    _release_action();
    _check_state();
}

void ExerciseEvent::_release_action() {
    _released(_action_type, _key);
    _event_released_time = perf_counter();
    _held_before_release = false;
}

void ExerciseEvent::_check_triggered() {
    for (auto& [type, info] : _gesture_info_dict)
        if (info.state && !info.activated && !_held_before_release) _trigger_action(type);
}

bool ExerciseEvent::_follows(const std::string& gesture_type, double now) const {
    if (_last_state.empty() || now - _last_state_time > *_sequence_interval) return false;
    auto last = std::find(_state_order.begin(), _state_order.end(), _last_state);
    // The order wraps around: with states A, B, C, the one after C is A. The increment runs only
    // when the search succeeded, so the end iterator is never advanced.
    if (last == _state_order.end() || ++last == _state_order.end()) last = _state_order.begin();
    return *last == gesture_type;
}

bool ExerciseEvent::_counts_cycles() const { return _sequence_interval && _state_order.size() == 1; }

bool ExerciseEvent::_gone(Info& info, bool slot_filled, double now) const {
    // The first update that finds the slot empty only starts the clock. With a gap interval of 0.2
    // s and a loss seen at 10.0, a gesture found back at 10.1 clears the clock and the state goes
    // on; at 10.3 the state has ended, whether the slot is filled or not.
    if (!info.gone_since) {
        if (!slot_filled) info.gone_since = now;
        return false;
    }
    // Back after longer than a short loss (between two updates): it went, and this is a new one.
    const bool gone = now - *info.gone_since > _state_gap_interval;
    if (slot_filled && !gone) info.gone_since.reset();
    return gone;
}

void ExerciseEvent::_trigger_action(const std::string& gesture_type) {
    Info& info = _gesture_info_dict.at(gesture_type);
    const double now = perf_counter();
    info.activated = true;
    info.released_time = now;
    info.activated_time = now;
    info.gone_since.reset();
    if (_counts_cycles()) return;  // counted when the state ends
    if (_state_order.size() < 2 || !_sequence_interval) {
        _count();
        return;
    }
    // A state in order counts, and confirms the one before it when that one waited; one out of
    // order starts waiting itself.
    const bool follows = _follows(gesture_type, now);
    // For states A and B in time: A starts waiting and counts nothing, B counts twice (for A and
    // itself, total 2), and the next A counts once (total 3). A state that comes too late or out
    // of order waits again.
    if (follows && !_in_sequence) _count();
    if (follows) _count();
    _in_sequence = follows;
    _last_state = gesture_type;
    _last_state_time = now;
}

void ExerciseEvent::_count() {
    // Tested before the increment, so the first repetition matches: with a count of 3, repetitions
    // 1, 4 and 7 do.
    const bool matching_count = _repeats % _count_to_activate == 0;
    _repeats += 1;
    _triggered(_exercise_name, matching_count, _action_type, _repeats, _key);
}

void ExerciseEvent::_check_held() {
    // A cycle not yet completed has pressed nothing.
    if (_counts_cycles()) return;
    for (auto& [type, info] : _gesture_info_dict) {
        if (!info.activated || !_slot_filled(type) || _held_before_release) continue;
        if (perf_counter() - info.released_time > _hold_key_down_interval) _hold_action(type);
    }
}

void ExerciseEvent::_hold_action(const std::string& gesture_type) {
    _held(_action_type, _key);
    _gesture_info_dict.at(gesture_type).released_time = perf_counter();
}

void ExerciseEvent::_check_released() {
    const double now = perf_counter();
    for (auto& [type, info] : _gesture_info_dict) {
        if (!info.activated || _held_before_release) continue;
        if (_sequence_interval ? !_gone(info, _slot_filled(type), now) : _slot_filled(type)) continue;
        bool pressed = true;
        // The time held runs to the moment the loss was noticed, without the gap interval. Active
        // from 10.0 and lost at 14.0, the state lasted 4 s, which counts when the longest hold is
        // 5 s.
        if (_counts_cycles()) {
            // Down and up again, held at most the longest hold: one repetition.
            pressed = *info.gone_since - info.activated_time <= _longest_hold_interval;
            if (pressed) _count();
        }
        // For "key_down" the released signal is put off until _hold_exercise_after_release sends
        // it. A cycle held too long was never counted, so it starts no hold.
        if (pressed && _action_type.is_text() && _action_type.as_text() == "key_down") _held_before_release = true;
        info.state = false;
        info.activated = false;
        info.gone_since.reset();
        info.released_time = perf_counter();
        _event_released_time = info.released_time;
    }
    // Marks a state again whose gesture is already back, so that with a sequence interval
    // _check_triggered starts it anew in the same update.
    _check_state();
}

bool ExerciseEvent::_check_state() {
    _state = _held_before_release;
    // Marks are only set here and cleared in _check_released, so a gesture that leaves between
    // this call and the next update still triggers.
    for (auto& [type, info] : _gesture_info_dict) {
        if (_slot_filled(type) || info.activated) {
            info.state = true;
            _state = true;
        }
    }
    return _state;
}

void ExerciseEvent::force_deactivate() {
    // Remembered before the flag is cleared, because the choice of a last released signal below
    // depends on it.
    const bool holding = _held_before_release;
    _held_before_release = false;
    bool released = false;
    for (auto& [type, info] : _gesture_info_dict) {
        if (!info.activated) continue;
        info.activated = false;
        _released(_action_type, _key);
        info.released_time = perf_counter();
        released = true;
    }
    // A release hold keeps the key of a "key_down" exercise pressed: removing the event lifts it.
    if (holding && !released) _released(_action_type, _key);
    _clear();
}

}  // namespace vexmoro
