/*
 * Turns a nested map of wanted gestures into slots and fires "active" from the slots' hold counts.
 * The constructor reads the map first and derives the gesture names, body-part types and empty
 * slots from it, so _gestures and _desired_gesture_states have the same keys. _check_state
 * compares the two maps slot by slot, and update looks only at how long the filled slots have been
 * held.
 */
#include "gesture_events/gestures_active_event.hpp"

#include <algorithm>

#include "common/errors.hpp"
#include "common/named_args.hpp"
#include "gesture_events/hand_event_helpers.hpp"
#include "gesture_events/event_helpers.hpp"

namespace vexmoro {

namespace {

using Desired = std::map<std::string, std::map<std::string, bool>>;

Desired read_desired(const Value& states) {
    // An ArgumentError, so that a refusal of an events.json entry names the argument's place.
    if (!states.is_map())
        throw ArgumentError("desired_gesture_states",
                            "desired_gesture_states must be a map, not " + std::string(states.type_name()));
    Desired desired;
    for (const auto& [type, gestures] : states.as_map()) {
        if (!gestures.is_map()) {
            throw ArgumentError("desired_gesture_states/" + type, "desired_gesture_states[" + Value(type).repr() +
                                                                      "] must be a map, not " +
                                                                      std::string(gestures.type_name()));
        }
        // Creates the entry even when the inner map is empty, so such a type still counts as a
        // body-part type although it adds no gesture.
        auto& inner = desired[type];
        for (const auto& [name, state] : gestures.as_map()) inner[name] = state.truthy();
    }
    return desired;
}

// A name listed under two body-part types appears once, because the result is a set.
NameSet gesture_names(const Desired& desired) {
    NameSet names;
    for (const auto& [type, gestures] : desired)
        for (const auto& [name, state] : gestures) names.insert(name);
    return names;
}

NameSet bodypart_types(const Desired& desired) {
    NameSet types;
    for (const auto& [type, gestures] : desired) types.insert(type);
    return types;
}

}  // namespace

GesturesActiveEvent::GesturesActiveEvent(const Value& desired_gesture_states, double frames_nr)
    : SimpleGestureEvent({}, {"active"}, {}), _n_frames_for_switch(frames_nr) {
    // The base constructor was given empty name lists, so both sets are filled here, once the map
    // has been read.
    _desired_gesture_states = read_desired(desired_gesture_states);
    _gesture_types = gesture_names(_desired_gesture_states);
    _bodypart_types = bodypart_types(_desired_gesture_states);
    // Gestures that must be absent get a slot too; without one _check_state could not notice their
    // presence.
    for (const auto& [type, gestures] : _desired_gesture_states)
        for (const auto& [name, state] : gestures) _gestures[type][name] = nullptr;
}

void GesturesActiveEvent::set_trigger_functions(const TriggerFunctions& funcs) {
    SimpleGestureEvent::set_trigger_functions(funcs);
    require_triggers("GesturesActiveEvent", _triggers, {"active"});
}

bool GesturesActiveEvent::_check_state() {
    _state = true;
    for (const auto& [type, slots] : _gestures)
        for (const auto& [name, gesture] : slots)
            if ((gesture != nullptr) != _desired_gesture_states[type][name]) _state = false;
    return _state;
}

// Empty slots are skipped. While _check_state holds, the filled slots are the ones wanted present,
// so the minimum belongs to the gesture that joined last: counts of 12 and 5 give 5.
std::optional<int64_t> GesturesActiveEvent::_get_frames_held() {
    std::optional<int64_t> least;
    for (const auto& [type, slots] : _gestures)
        for (const auto& [name, gesture] : slots)
            if (gesture) least = least ? std::min(*least, gesture->get_frames_held()) : gesture->get_frames_held();
    return least;
}

void GesturesActiveEvent::update() {
    // A combination of absent gestures only has nothing to count: it never fires.
    auto held = _get_frames_held();
    // Equality, not "at least", keeps a long hold from firing again: with frames_nr 5, counts 12
    // and 5 fire, 13 and 6 do not.
    if (held && static_cast<double>(*held) == _n_frames_for_switch) _active();
}

}  // namespace vexmoro
