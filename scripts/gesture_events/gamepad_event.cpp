/*
 * Assembles the trigger names and circles of the gamepad modes and hands them to the shared key
 * policy. Both helpers take with_up, so the up trigger and its circle disappear together in Mode
 * 3. The keys are loaded only when finish_construction() runs after the constructor.
 */
#include "gesture_events/gamepad_event.hpp"

namespace vexmoro {

namespace {

// The up button here is distinct from the up walking trigger and stays when with_up is false.
const NameSet kButtons{"down_button_extremity", "right_button_extremity", "up_button_extremity",
                       "left_button_extremity", "start_key_extremity", "quit_key_extremity"};

NameSet gestures(bool with_up) {
    NameSet names{"walking_left_state", "walking_right_state", "left_walking_extremity", "right_walking_extremity",
                  "down_walking_extremity"};
    if (with_up) names.insert("up_walking_extremity");
    names.insert(kButtons.begin(), kButtons.end());
    return names;
}

std::vector<std::string> circles(bool with_up) {
    std::vector<std::string> names{"left_walking", "right_walking"};
    if (with_up) names.push_back("up_walking");
    for (const char* n : {"down_walking", "down_button", "right_button", "left_button", "up_button", "start_key",
                          "quit_key"})
        names.push_back(n);
    return names;
}

}  // namespace

// The last layout value, false, keeps the "_rh" suffix off the circles.
GamepadModeEvent::GamepadModeEvent(RunContext& context, NameSet gesture_types, std::vector<std::string> circles)
    : GameModeEvent(context, {"events/gamepad_mode_keys", std::move(gesture_types), std::move(circles), false}) {}

GamepadMode1Event::GamepadMode1Event(RunContext& context) : GamepadMode1Event(context, gestures(true), circles(true)) {}
GamepadMode1Event::GamepadMode1Event(RunContext& context, NameSet gesture_types, std::vector<std::string> circles)
    : CurrentKeyMode<GamepadModeEvent>(context, std::move(gesture_types), std::move(circles)) {}
GamepadMode2Event::GamepadMode2Event(RunContext& context) : GamepadModeEvent(context, gestures(true), circles(true)) {}
// The configuration must still hold an up key although this mode has no up trigger, or the key
// set-up throws.
GamepadMode3Event::GamepadMode3Event(RunContext& context) : FixedKeyMode<GamepadMode1Event>(context, gestures(false), circles(false)) {}

}  // namespace vexmoro
