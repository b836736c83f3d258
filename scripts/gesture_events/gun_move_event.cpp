/*
 * Ties the palm pointer to "gun_move" and names the class for wiring errors.
 */
#include "gesture_events/gun_move_event.hpp"

namespace vexmoro {

GunMoveEvent::GunMoveEvent() : PalmPointerEvent("GunMoveEvent", "gun_move") {}

}  // namespace vexmoro
