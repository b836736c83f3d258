/*
 * Holds the three name sets behind the default getters and makes the abstract operations throw
 * when called. They are defined rather than pure virtual, so a detector that leaves one out still
 * compiles and fails only at the first call.
 */
#include "core/gesture_event.hpp"

#include "common/errors.hpp"

namespace vexmoro {

GestureEvent::GestureEvent(NameSet gesture_types, NameSet event_trigger_types, NameSet bodypart_types)
    : _gesture_types(std::move(gesture_types)),
      _event_trigger_types(std::move(event_trigger_types)),
      _bodypart_types(std::move(bodypart_types)) {}

void GestureEvent::set_trigger_functions(const TriggerFunctions&) { throw NotImplementedError(""); }
void GestureEvent::set_bodypart_names(const BodypartNames&) { throw NotImplementedError(""); }
void GestureEvent::update() { throw NotImplementedError(""); }
bool GestureEvent::get_state() { throw NotImplementedError(""); }
void GestureEvent::notify_gesture_activated(const GesturePtr&) { throw NotImplementedError(""); }
void GestureEvent::notify_gesture_deactivated(const GesturePtr&) { throw NotImplementedError(""); }

}  // namespace vexmoro
