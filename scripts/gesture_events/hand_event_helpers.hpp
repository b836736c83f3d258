#pragma once
// Steps the hand events share: the hand position a gesture carries, and the check, at wiring, that
// the triggers an event calls in every case are bound by its events.json entry.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/gesture.hpp"
#include "core/gesture_event.hpp"
#include "gesture_events/trigger.hpp"
#include "hand_module/hand_position.hpp"

namespace vexmoro {

// The newest position of a hand gesture; nullptr for an empty slot, a gesture without a stored
// position or a position that is not a hand's.
std::shared_ptr<const HandPosition> hand_position_of(const GesturePtr& gesture);

// Fails with a RuntimeError naming the event class and the first of `required` that has no action,
// so a data file that leaves one out is refused when it is wired, not in the frame loop.
void require_triggers(const std::string& event_class, const TriggerTable& triggers,
                      const std::vector<std::string>& required);

}  // namespace vexmoro
