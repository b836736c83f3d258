/*
 * Supplies the shooter modes with their trigger names, circles and key section, while the
 * behaviour comes from the base classes. Modes 1 and 2 pass the full set and Mode 3 drops the up
 * trigger and its circle. The constructors load no keys: finish_construction() must follow.
 */
#include "gesture_events/fps_event.hpp"

namespace vexmoro {

namespace {

NameSet fps_gestures(bool with_up) {
    NameSet names{"walking_left_state", "walking_right_state", "left_walking_extremity", "right_walking_extremity",
                  "down_walking_extremity", "start_key_extremity", "quit_key_extremity"};
    if (with_up) names.insert("up_walking_extremity");
    return names;
}

std::vector<std::string> fps_circles(bool with_up) {
    if (with_up) return {"left_walking", "right_walking", "up_walking", "down_walking", "start_key", "quit_key"};
    return {"left_walking", "right_walking", "down_walking", "start_key", "quit_key"};
}

}  // namespace

// The last layout value, true, turns on the left-handed circles.
FpsModeEvent::FpsModeEvent(RunContext& context, NameSet gesture_types, std::vector<std::string> circles)
    : GameModeEvent(context, {"events/fps_mode_keys", std::move(gesture_types), std::move(circles), true}) {}

FpsMode1Event::FpsMode1Event(RunContext& context) : FpsMode1Event(context, fps_gestures(true), fps_circles(true)) {}
FpsMode1Event::FpsMode1Event(RunContext& context, NameSet gesture_types, std::vector<std::string> circles)
    : CurrentKeyMode<FpsModeEvent>(context, std::move(gesture_types), std::move(circles)) {}
FpsMode2Event::FpsMode2Event(RunContext& context) : FpsModeEvent(context, fps_gestures(true), fps_circles(true)) {}
// Builds on Mode 1 for its explicit walking key, while FixedKeyMode replaces the key set-up that
// would look for the up trigger.
FpsMode3Event::FpsMode3Event(RunContext& context) : FixedKeyMode<FpsMode1Event>(context, fps_gestures(false), fps_circles(false)) {}

}  // namespace vexmoro
