#pragma once
// The gamepad-layout game modes: the shooter modes' behaviour with four more button triggers and
// the keys of "events/gamepad_mode_keys"; their circles never depend on the mode's name.
#include "gesture_events/fps_event.hpp"

namespace vexmoro {

class GamepadMode1Event : public CurrentKeyModeEvent {
public:
    GamepadMode1Event();
};

class GamepadMode2Event : public FpsModeEvent {
public:
    GamepadMode2Event();
};

class GamepadMode3Event : public FixedKeyModeEvent {
public:
    GamepadMode3Event();
};

}  // namespace vexmoro
