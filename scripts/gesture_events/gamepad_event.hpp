#pragma once
// The gamepad-layout game modes: the shooter modes' behaviour with four more button triggers and
// the keys of "events/gamepad_mode_keys"; their circles never depend on the mode's name.
#include <string>
#include <vector>

#include "gesture_events/game_mode_event.hpp"

namespace vexmoro {

class GamepadModeEvent : public GameModeEvent {
protected:
    GamepadModeEvent(RunContext& context, NameSet gesture_types, std::vector<std::string> circles);
};

class GamepadMode1Event : public CurrentKeyMode<GamepadModeEvent> {
public:
    explicit GamepadMode1Event(RunContext& context);

protected:
    GamepadMode1Event(RunContext& context, NameSet gesture_types, std::vector<std::string> circles);
};

class GamepadMode2Event : public GamepadModeEvent {
public:
    explicit GamepadMode2Event(RunContext& context);
};

class GamepadMode3Event : public FixedKeyMode<GamepadMode1Event> {
public:
    explicit GamepadMode3Event(RunContext& context);
};

}  // namespace vexmoro
