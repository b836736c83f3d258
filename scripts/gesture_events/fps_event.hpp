#pragma once
// The first-person-shooter game modes, with the keys of "events/fps_mode_keys": Mode 1 walks on
// the last walking-pad key touched, Mode 2 on the walking-pad keys held while walking, Mode 3 on a
// fixed key with every other trigger a button. A left-handed current mode shows the "_rh" circles.
#include <string>
#include <vector>

#include "gesture_events/game_mode_event.hpp"

namespace vexmoro {

class FpsModeEvent : public GameModeEvent {
protected:
    FpsModeEvent(RunContext& context, NameSet gesture_types, std::vector<std::string> circles);
};

class FpsMode1Event : public CurrentKeyMode<FpsModeEvent> {
public:
    explicit FpsMode1Event(RunContext& context);

protected:
    FpsMode1Event(RunContext& context, NameSet gesture_types, std::vector<std::string> circles);
};

class FpsMode2Event : public FpsModeEvent {
public:
    explicit FpsMode2Event(RunContext& context);
};

class FpsMode3Event : public FixedKeyMode<FpsMode1Event> {
public:
    explicit FpsMode3Event(RunContext& context);
};

}  // namespace vexmoro
