#pragma once
// The palm pointer on the "gun_move" gesture: "move"(x, y) with the palm centre every frame the
// gesture is held.
#include "gesture_events/hand_active_event.hpp"

namespace vexmoro {

class GunMoveEvent : public PalmPointerEvent {
public:
    GunMoveEvent();
};

}  // namespace vexmoro
