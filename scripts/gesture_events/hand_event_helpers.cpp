/*
 * Gives the hand events one way to read a gesture's position and one check of their bound
 * triggers.
 */
#include "gesture_events/hand_event_helpers.hpp"

#include "common/errors.hpp"

namespace vexmoro {

std::shared_ptr<const HandPosition> hand_position_of(const GesturePtr& gesture) {
    // The stored count is tested before the last position is asked for.
    if (!gesture || gesture->get_frames_stored() == 0) return nullptr;
    return std::dynamic_pointer_cast<const HandPosition>(gesture->get_last_position());
}

void require_triggers(const std::string& event_class, const TriggerTable& triggers,
                      const std::vector<std::string>& required) {
    // Reads the trigger table, so callers run it after the base class's set_trigger_functions.
    for (const auto& name : required) {
        if (!triggers.bound(name)) {
            throw RuntimeError(event_class + ": the trigger \"" + name +
                               "\" must be bound to a handler action in the event's \"triggers\"");
        }
    }
}

}  // namespace vexmoro
