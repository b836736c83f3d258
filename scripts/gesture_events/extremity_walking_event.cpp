/*
 * Runs the state machine that turns walking states and steering circles into key events, together
 * with the walking game's own key actions. _check_state marks which gestures are present; update
 * then runs the after-release phase, new activations, overlong steps, holds and releases in that
 * fixed order and closes with _check_state. The phases share the Info entries,
 * _held_before_release and _event_released_time, and reach the keys through the virtual actions.
 * Circles change _current_key through _switch_current_key, and later steps, holds and releases
 * send whatever key is current.
 */
#include "gesture_events/extremity_walking_event.hpp"

#include <iostream>

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {
const std::string kLeft = "walking_left_state";
const std::string kRight = "walking_right_state";
}  // namespace

const NameSet& ExtremityWalkingEvent::default_event_trigger_types() {
    static const NameSet names{"set_displays", "walking_triggered", "extremity_triggered", "held",
                               "walking_released", "extremity_released", "clear"};
    return names;
}

const NameSet& ExtremityWalkingEvent::default_gesture_types() {
    static const NameSet names{kLeft, kRight, "left_walking_extremity", "right_walking_extremity",
                               "up_walking_extremity", "down_walking_extremity"};
    return names;
}

const NameSet& ExtremityWalkingEvent::bodypart_types() {
    static const NameSet names{"body"};
    return names;
}

bool ExtremityWalkingEvent::is_walking_state(const std::string& gesture_type) {
    return gesture_type == kLeft || gesture_type == kRight;
}

bool ExtremityWalkingEvent::acts_on(const std::string& gesture_type) {
    return is_walking_state(gesture_type) || is_extremity_gesture(gesture_type);
}

// A custom gesture set must still contain both walking states: update looks them up with at(),
// which throws std::out_of_range when one is absent.
ExtremityWalkingEvent::ExtremityWalkingEvent(RunContext& context, const std::optional<NameSet>& gesture_types,
                                             const std::optional<NameSet>& event_trigger_types)
    : SimpleGestureEvent(gesture_types.value_or(default_gesture_types()),
                         event_trigger_types.value_or(default_event_trigger_types()), bodypart_types()),
      _context(context) {
    // Only this class's own step can run from here; derived key set-ups run after construction.
    ExtremityWalkingEvent::_set_extremity_walking_attributes();
    auto& slots = _gestures["body"];
    const double now = perf_counter();
    for (const auto& name : _gesture_types) {
        slots[name] = nullptr;
        Info info;
        info.released_time = now;
        _gesture_info_dict[name] = info;
    }
    _held_before_release = false;
    _event_released_time = now;
}

void ExtremityWalkingEvent::_set_extremity_walking_attributes() {
    Config& config = Config::getinstance();
    const Setting walking_keys = config.get_data("events/extremity_walking");
    _walking_keys = walking_keys;
    // Steps taken before a circle has acted send this key.
    _current_key = walking_keys["up_key"].as_text();
    _exercise_release_interval = config.get_data("events/exercise_events/exercise_release_interval").as_float();
    _hold_key_down_interval = config.get_data("events/exercise_events/hold_key_down_interval").as_float();
    _steering_dwell_interval = config.get_data("events/exercise_events/steering_dwell_interval").as_float();
    _longest_step_interval = config.get_data("events/exercise_events/longest_step_interval").as_float();
}

bool ExtremityWalkingEvent::_steering_held(const std::string& gesture_type) {
    // Called while the hand is in the circle; _check_state forgets the dwell when it leaves.
    Info& info = _gesture_info_dict.at(gesture_type);
    const double now = perf_counter();
    if (!info.reached_since) info.reached_since = now;
    // With a dwell of 0.4 s, a circle reached at 10.0 acts in the first frame at or after 10.4; a
    // dwell of 0 acts in the frame that reaches it.
    return now - *info.reached_since >= _steering_dwell_interval;
}

bool ExtremityWalkingEvent::_slot_filled(const std::string& gesture_type) const {
    return slot_filled(_gestures, "body", gesture_type);
}

// Despite its name, released_time is also set when a gesture activates and when it is held, so
// this is the time since the gesture's last event and serves as the clock for the hold spacing.
double ExtremityWalkingEvent::_time_since_state_released(const std::string& gesture_type) const {
    return perf_counter() - _gesture_info_dict.at(gesture_type).released_time;
}

// A step is counted when it begins, so the sum includes steps still under way.
int64_t ExtremityWalkingEvent::_get_walking_repeats() const {
    return _gesture_info_dict.at(kLeft).repeats + _gesture_info_dict.at(kRight).repeats;
}

bool ExtremityWalkingEvent::_walking_key_down() const {
    if (_held_before_release) return true;
    for (const auto& name : {kLeft, kRight}) {
        auto it = _gesture_info_dict.find(name);
        if (it != _gesture_info_dict.end() && _stepping(it->second)) return true;
    }
    return false;
}

// The repeats survive, because they are running totals over the event's life rather than part of
// one activation.
void ExtremityWalkingEvent::_reset(Info& info) {
    info.state = false;
    info.activated = false;
    info.overlong = false;
    info.released_time = perf_counter();
}

void ExtremityWalkingEvent::set_up() {
    _context.set_exercise_set("no_equipment");
    _set_displays();
}

// Releases come last so that a gesture ending in this frame has its activation handled first.
// Overlong steps are marked before the holds, or a state that has just outlasted a step would be
// held once more after its keys went up.
void ExtremityWalkingEvent::update() {
    if (_held_before_release) _hold_walking_after_release();
    _check_triggered();
    _end_overlong_steps();
    _check_held();
    _check_released();
}

// ---- The state machine ----

void ExtremityWalkingEvent::_hold_walking_after_release() {
    // Walking goes on while a step is under way and for the release interval after the last one.
    // A step that begins in this very frame counts: the key must not go up and down again at once.
    bool stepping = false;
    for (const auto& name : {kLeft, kRight}) {
        const Info& info = _gesture_info_dict.at(name);
        stepping = stepping || _stepping(info) || (!info.activated && _slot_filled(name));
    }
    // With a release interval of 1.0 s and the last step ended at 20.0, the keys stay down until
    // the first frame at or after 21.0 in which no step is under way or beginning.
    if (stepping || perf_counter() - _event_released_time < _exercise_release_interval) {
        // The older of the two clocks decides. With a spacing of 0.1 s, a right clock at 10.00 and
        // a left step begun at 10.08, the hold falls due just after 10.10. Both clocks then
        // restart together, so the legs share one hold rather than sending one each.
        if (_time_since_state_released(kLeft) > _hold_key_down_interval ||
            _time_since_state_released(kRight) > _hold_key_down_interval) {
            _walking_hold_action();
            const double now = perf_counter();
            _gesture_info_dict.at(kLeft).released_time = now;
            _gesture_info_dict.at(kRight).released_time = now;
        }
        return;
    }
    // This clears _held_before_release, which _check_state reads; in the other order the event
    // would still report itself active.
    _end_walking();
    _check_state();
}

void ExtremityWalkingEvent::_check_triggered() {
    int64_t steps = 0;
    const double now = perf_counter();
    for (const auto& name : _gesture_types) {
        Info& info = _gesture_info_dict.at(name);
        if (!acts_on(name) || !info.state || info.activated) continue;
        if (is_walking_state(name)) {
            // A step while the keys are still down from the one before counts too.
            info.activated = true;
            // Kept apart from released_time, which every hold moves forward and which therefore
            // cannot tell how long the step has lasted.
            info.activated_time = now;
            info.repeats += 1;
            steps += 1;
        } else {
            // A circle still dwelling stays unactivated, so the next update asks again.
            if (!_steering_held(name)) continue;
            info.activated = true;
            info.reached_since.reset();
            _extremity_trigger_action(name);
        }
        info.released_time = now;
    }
    // Sent after the loop because a walking state may come before a circle in the iteration; its
    // step would otherwise go out with the key that the circle is about to replace.
    if (steps > 0) _walking_trigger_action(steps);
}

// Marks walking states that outlast a step and lets the keys go on the change from down to up
// only. With a longest step of 2 s, a state begun at 5.0 is marked in the first frame after 7.0.
// The keys stay down if the other leg is stepping or the after-release phase lasts, and that phase
// then ends the walk itself. Later frames find the keys already up, so the release is not
// repeated.
void ExtremityWalkingEvent::_end_overlong_steps() {
    const bool was_down = _walking_key_down();
    const double now = perf_counter();
    for (const auto& name : {kLeft, kRight}) {
        Info& info = _gesture_info_dict.at(name);
        if (info.activated && _slot_filled(name) && now - info.activated_time > _longest_step_interval)
            info.overlong = true;
    }
    if (was_down && !_walking_key_down()) _end_walking();
}

void ExtremityWalkingEvent::_check_held() {
    for (const auto& name : _gesture_types) {
        Info& info = _gesture_info_dict.at(name);
        if (!info.activated || !_slot_filled(name) || _time_since_state_released(name) <= _hold_key_down_interval)
            continue;
        if (!is_walking_state(name)) {
            _extremity_hold_action(name);
        } else if (_stepping(info) && !_held_before_release) {
            _walking_hold_action();
        } else {
            continue;  // the after-release phase holds, or the key went up with a state held too long
        }
        info.released_time = perf_counter();
    }
}

void ExtremityWalkingEvent::_check_released() {
    for (const auto& name : _gesture_types) {
        Info& info = _gesture_info_dict.at(name);
        if (!info.activated || _slot_filled(name)) continue;
        if (!is_walking_state(name)) {
            // A circle is counted when its visit ends, so its first trigger reports 0 and its
            // first release 1.
            info.repeats += 1;
            _reset(info);
            _extremity_release_action(name);
            continue;
        }
        // The release interval runs from the end of the latest step; a state held longer than a
        // step let the keys go when it outlasted one.
        if (!info.overlong) {
            _held_before_release = true;
            // Every step that ends moves this time on. With an interval of 1.0 s, a left step
            // ending at 10.0 and a right one at 10.6 let the keys go at 11.6, not at 11.0.
            _event_released_time = perf_counter();
        }
        // Clears overlong too, so it has to follow the test of that flag.
        _reset(info);
    }
    _check_state();
}

void ExtremityWalkingEvent::_end_walking() {
    _walking_release_action();
    _event_released_time = perf_counter();
    _held_before_release = false;
}

bool ExtremityWalkingEvent::_check_state() {
    // The after-release phase alone keeps the event active, because it is update that sends the
    // release once the interval is over.
    _state = _held_before_release;
    for (const auto& name : _gesture_types) {
        // Gestures that are only watched never keep the event active.
        if (!acts_on(name)) continue;
        Info& info = _gesture_info_dict.at(name);
        if (_slot_filled(name) || info.activated) {
            // A walking state's flag stays up until the step has been released, so a step whose
            // gesture is gone again by the next update still counts.
            info.state = true;
            _state = true;
        } else if (!is_walking_state(name)) {
            // The hand has left the circle: its dwell starts anew when it comes back, also when
            // the event goes idle meanwhile and sees no frame in between.
            info.state = false;
            info.reached_since.reset();
        }
    }
    return _state;
}

void ExtremityWalkingEvent::force_deactivate() {
    // Removing the event must not leave the walking keys down.
    if (_walking_key_down()) _end_walking();
    const double now = perf_counter();
    // Runs after the key check above, which reads these activated flags. Circles end here without
    // an extremity_released event.
    for (auto& [name, info] : _gesture_info_dict) {
        if (!info.activated) continue;
        info.activated = false;
        info.released_time = now;
    }
    _held_before_release = false;
    _event_released_time = now;
    _clear();
}

// ---- The walking game's key policy: one current key ----

void ExtremityWalkingEvent::_switch_current_key(const std::string& key) {
    // The release has to go out before the assignment, since it sends _current_key. Choosing the
    // same key again leaves a held key undisturbed.
    if (key != _current_key && _walking_key_down()) _walking_release_action();
    _current_key = key;
}

void ExtremityWalkingEvent::_walking_trigger_action(int64_t steps) {
    const int64_t repeats = _get_walking_repeats();
    // Both legs can begin a step in one frame, and each step gets its own event and count: with 2
    // new steps and a total of 7, this sends 6 and then 7.
    for (int64_t before = steps - 1; before >= 0; --before) _walking_triggered(repeats - before, _current_key);
}

void ExtremityWalkingEvent::_walking_hold_action() { _held(_current_key); }

void ExtremityWalkingEvent::_walking_release_action() { _walking_released(_current_key); }

void ExtremityWalkingEvent::_extremity_trigger_action(const std::string& gesture_type) {
    // The text before the first underscore selects the key entry: "left_walking_extremity" gives
    // "left" and so "left_key". An absent entry throws before the current key is changed.
    const std::string direction = gesture_type.substr(0, gesture_type.find('_'));
    const Value* key = _walking_keys.as_map().find(direction + "_key");
    if (!key) throw KeyError(Value(direction + "_key").repr());
    _switch_current_key(key->as_text());
    const std::string name = extremity_name(gesture_type);
    std::cout << name << std::endl;
    _extremity_triggered(name, _gesture_info_dict.at(gesture_type).repeats);
}

void ExtremityWalkingEvent::_extremity_release_action(const std::string& gesture_type) {
    _extremity_released(extremity_name(gesture_type), _gesture_info_dict.at(gesture_type).repeats);
}

}  // namespace vexmoro
