/*
 * Gives gesture events their shared bookkeeping: binding actions to triggers, mapping body-part
 * names to types, and filling or emptying gesture slots as notices arrive. A notice is translated
 * from the gesture's body-part name to a type, then to a slot; once the slot has changed,
 * _check_state, which a subclass must override, recomputes _state. The names must be set before
 * notices arrive, since with an empty map each notice is dropped.
 */
#include "gesture_events/simple_gesture_event.hpp"

#include "common/errors.hpp"
#include "common/formatting.hpp"

namespace vexmoro {

namespace {
// A set of names written like a Python set of text: {'dom_hand', 'off_hand'}.
std::string set_text(const NameSet& names) {
    if (names.empty()) return "set()";
    std::string text = "{";
    bool first = true;
    for (const auto& name : names) {
        if (!first) text += ", ";
        first = false;
        text += Value(name).repr();
    }
    return text + "}";
}
}  // namespace

SimpleGestureEvent::SimpleGestureEvent(NameSet gesture_types, NameSet event_trigger_types, NameSet bodypart_types)
    : GestureEvent(std::move(gesture_types), std::move(event_trigger_types), std::move(bodypart_types)) {
    _state = false;
    _bodypart_name_to_type.clear();
}

void SimpleGestureEvent::set_trigger_functions(const TriggerFunctions& funcs) {
    // Each name is checked before the first bind, so an undeclared one leaves the earlier bindings
    // as they were.
    for (const auto& entry : funcs) {
        if (!_event_trigger_types.count(entry.first)) {
            throw RuntimeError("Unable to add trigger to event. " + printable_text(entry.first) +
                               " not defined in event class.");
        }
    }
    for (const auto& [name, action] : funcs) {
        const std::vector<TriggerSlot*>* forms = _triggers.find(name);
        // A declared name without a typed form is accepted, and its action is dropped.
        if (!forms) continue;
        for (TriggerSlot* form : *forms) {
            try {
                form->bind(action);
            } catch (const BindError& e) {
                throw BindError(e.detail(), name);
            }
        }
    }
}

void SimpleGestureEvent::set_bodypart_names(const BodypartNames& name_to_type) {
    NameSet given;
    for (const auto& entry : name_to_type) given.insert(entry.second);
    for (const auto& type : _bodypart_types) {
        if (!given.count(type)) {
            throw RuntimeError("Unable to add bodypart names to event. " + set_text(_bodypart_types) +
                               " expected, but " + set_text(given) + " given");
        }
    }
    _bodypart_name_to_type = name_to_type;
}

bool SimpleGestureEvent::get_state() {
    _check_state();
    return _state;
}

bool SimpleGestureEvent::_check_state() { throw NotImplementedError(""); }

GesturePtr* SimpleGestureEvent::_find_slot(const GesturePtr& gesture) {
    // Lookups use find, not operator[], so an unwatched gesture adds no slot. For instance, a name
    // mapped to dom_hand still gives nullptr when dom_hand has no slot for the gesture's name.
    auto type = _bodypart_name_to_type.find(gesture->get_bodypart_name());
    if (type == _bodypart_name_to_type.end()) return nullptr;
    auto slots = _gestures.find(type->second);
    if (slots == _gestures.end()) return nullptr;
    auto slot = slots->second.find(gesture->get_name());
    if (slot == slots->second.end()) return nullptr;
    return &slot->second;
}

void SimpleGestureEvent::notify_gesture_activated(const GesturePtr& gesture) {
    GesturePtr* slot = _find_slot(gesture);
    if (!slot) return;
    *slot = gesture;
    _check_state();
}

void SimpleGestureEvent::notify_gesture_deactivated(const GesturePtr& gesture) {
    GesturePtr* slot = _find_slot(gesture);
    if (!slot) return;
    *slot = nullptr;
    _check_state();
}

}  // namespace vexmoro
