/*
 * Counts updates while the one head gesture holds and turns the count into a single press,
 * followed by a release when the slot empties. _check_state decides from the slot and the held
 * flag whether there is work, update moves the count and the flag, and _release puts all three
 * state fields back to their start. The concrete events at the end supply only their gesture name.
 */
#include "gesture_events/mouth_trigger_event.hpp"

#include "common/errors.hpp"
#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

const NameSet& MouthTriggerEvent::event_trigger_types() {
    static const NameSet names{"click", "press", "release"};
    return names;
}

const NameSet& MouthTriggerEvent::bodypart_types() {
    static const NameSet names{"head"};
    return names;
}

MouthTriggerEvent::MouthTriggerEvent(const NameSet& gesture_types)
    : SimpleGestureEvent(gesture_types, event_trigger_types(), bodypart_types()) {
    _click_held = false;
    trigger_count = Config::getinstance().get_data("events/mouth_events/trigger_count").as_int();
    current_count = 0;
    // Checked before begin() is dereferenced below, which an empty set would not allow.
    if (_gesture_types.size() != 1)
        throw RuntimeError("invalid _gesture_types given to the child class of the MouthTriggerEvent");
    _gesture_type = *_gesture_types.begin();
    _gestures = {{"head", {{_gesture_type, nullptr}}}};
}

bool MouthTriggerEvent::_slot_filled() const { return slot_filled(_gestures, "head", _gesture_type); }

bool MouthTriggerEvent::_check_state() {
    // A held press keeps the state true after the slot empties, so update still gets to send the
    // release.
    _state = _slot_filled() ? true : _click_held;
    return _state;
}

void MouthTriggerEvent::update() {
    if (_state && !_click_held) {
        current_count += 1;
        // With a trigger_count of 3, the third counted update presses. Equality together with the
        // held flag gives one press per hold.
        if (current_count == trigger_count) {
            _click_held = true;
            if (_click)
                _click();
            else if (_press)
                _press();
        }
    }
    // Tests the flag and not whether a trigger was called, so the release follows even when
    // neither click nor press is bound.
    if (_click_held && !_slot_filled()) _release();
}

void MouthTriggerEvent::_release() {
    _click_held = false;
    _state = false;
    current_count = 0;
    _release_trigger();
}

void MouthTriggerEvent::force_deactivate() {
    // A gesture still being counted has pressed nothing, so it gets no release.
    if (_click_held) _release();
}

#define VEXMORO_MOUTH_TRIGGER_EVENT_CTOR(Name) \
    Name::Name(const Value&) : MouthTriggerEvent(gesture_types()) {}

VEXMORO_MOUTH_TRIGGER_EVENT_CTOR(SmilingEvent)
VEXMORO_MOUTH_TRIGGER_EVENT_CTOR(FishFaceEvent)
VEXMORO_MOUTH_TRIGGER_EVENT_CTOR(OpenMouthEvent)
VEXMORO_MOUTH_TRIGGER_EVENT_CTOR(RaiseEyeBrowEvent)
VEXMORO_MOUTH_TRIGGER_EVENT_CTOR(RotationLeftEvent)
VEXMORO_MOUTH_TRIGGER_EVENT_CTOR(RotationRightEvent)

#undef VEXMORO_MOUTH_TRIGGER_EVENT_CTOR

}  // namespace vexmoro
