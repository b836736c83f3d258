/*
 * Turns one configured extremity trigger into triggered, held and released events, driven by
 * whether its slot in _gestures is filled. _check_state raises the gesture's state flag; update
 * then handles activation, repetition and release in that order and ends with _check_state, so
 * that the event's own state matches the frame. The steps share the Info entry in
 * _gesture_info_dict, whose triggered_time restarts with each event that update fires.
 */
#include "gesture_events/extremity_trigger_event.hpp"

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

const NameSet& ExtremityTriggerEvent::event_trigger_types() {
    static const NameSet names{"clear", "set_extremity_circles", "triggered", "held", "released"};
    return names;
}

const NameSet& ExtremityTriggerEvent::bodypart_types() {
    static const NameSet names{"body"};
    return names;
}

ExtremityTriggerEvent::ExtremityTriggerEvent(const std::string& extremity_name)
    : SimpleGestureEvent(NameSet{extremity_gesture(extremity_name)}, event_trigger_types(), bodypart_types()),
      _extremity_name(extremity_name) {
    _set_extremity_attributes();
    const std::string gesture_type = extremity_gesture(extremity_name);
    _gestures = {{"body", {{gesture_type, nullptr}}}};
    Info info;
    info.triggered_time = perf_counter();
    _gesture_info_dict[gesture_type] = info;
}

void ExtremityTriggerEvent::_set_extremity_attributes() {
    Config& config = Config::getinstance();
    _hold_key_down_interval = config.get_data("events/exercise_events/hold_key_down_interval").as_float();
    const Setting entry = config.get_data("body_gestures/extremity_triggers/" + _extremity_name);
    _action_type = entry["action"];
    _key = entry["key"];
}

bool ExtremityTriggerEvent::_slot_filled(const std::string& gesture_type) const {
    return slot_filled(_gestures, "body", gesture_type);
}

double ExtremityTriggerEvent::_time_since_last_triggered(const std::string& gesture_type) const {
    return perf_counter() - _gesture_info_dict.at(gesture_type).triggered_time;
}

void ExtremityTriggerEvent::set_up() { _set_extremity_circles(); }

void ExtremityTriggerEvent::update() {
    _check_triggered();
    _check_held();
    _check_released();
}

void ExtremityTriggerEvent::_check_triggered() {
    for (auto& [gesture_type, info] : _gesture_info_dict) {
        if (!info.state || info.activated) continue;
        info.activated = true;
        // The count is of finished cycles, so the first activation sends 0 and its release sends
        // 1.
        _triggered(_extremity_name, _action_type, info.repeats, _key);
        info.triggered_time = perf_counter();
    }
}

void ExtremityTriggerEvent::_check_held() {
    for (auto& [gesture_type, info] : _gesture_info_dict) {
        if (!info.activated || !_slot_filled(gesture_type)) continue;
        // The spacing runs from the last event, not from the activation: with an interval of 0.1
        // s, an activation at 5.00 is held in the first frame after 5.10, and the next hold is
        // timed from that frame.
        if (_time_since_last_triggered(gesture_type) > _hold_key_down_interval) {
            _held(_action_type, _key);
            info.triggered_time = perf_counter();
        }
    }
}

void ExtremityTriggerEvent::_check_released() {
    for (auto& [gesture_type, info] : _gesture_info_dict) {
        if (!info.activated || _slot_filled(gesture_type)) continue;
        // _check_state only raises this flag. Left up, it would make _check_triggered fire again
        // in the next update with the slot empty.
        info.state = false;
        info.activated = false;
        info.repeats += 1;
        _released(_extremity_name, _action_type, info.repeats, _key);
        info.triggered_time = perf_counter();
    }
    _check_state();
}

bool ExtremityTriggerEvent::_check_state() {
    _state = false;
    for (auto& [gesture_type, info] : _gesture_info_dict) {
        // An activated gesture counts even with its slot empty, which keeps the event's state true
        // until the release has been sent.
        if (_slot_filled(gesture_type) || info.activated) {
            info.state = true;
            _state = true;
        }
    }
    return _state;
}

void ExtremityTriggerEvent::force_deactivate() {
    for (auto& [gesture_type, info] : _gesture_info_dict) {
        if (!info.activated) continue;
        info.activated = false;
        // A cycle cut short here is not added to the count.
        _released(_extremity_name, _action_type, info.repeats, _key);
    }
    _clear();
}

}  // namespace vexmoro
