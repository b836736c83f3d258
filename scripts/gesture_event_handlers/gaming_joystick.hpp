#pragma once
// The virtual Xbox 360 controller of the hand joystick events: buttons by name, two sticks and two
// triggers, kept as one report that goes to the game controller back end after every change.
#include <cstdint>
#include <memory>
#include <string>

#include "gesture_event_handlers/handler_action_tables.hpp"
#include "platform/game_controller.hpp"

namespace vexmoro {

class GamingJoystick {
public:
    // Plugs a controller in and sends a neutral report. RuntimeError with the bus's error name
    // when the controller cannot be added, or when it is not attached afterwards.
    GamingJoystick();
    ~GamingJoystick();
    GamingJoystick(const GamingJoystick&) = delete;
    GamingJoystick& operator=(const GamingJoystick&) = delete;

    // Unknown button names and values outside a control's range are reported on the console; an
    // unknown button changes nothing and an outside value is held at the range's end. A send
    // that fails is reported on the console and the game goes on.
    void press_action(const std::string& button_name);
    void release_action(const std::string& button_name);
    void joystick_left_move(int64_t x_value, int64_t y_value);
    void joystick_right_move(int64_t x_value, int64_t y_value);
    void joystick_left_trigger(int64_t value);
    void joystick_right_trigger(int64_t value);

    const platform::XusbReport& report() const { return _report; }

private:
    void _send();
    platform::GamepadTarget _gamepad = 0;
    platform::XusbReport _report;
};

// The button bit of a name ("a" -> 0x1000); 0 when the name is none of the twelve.
uint16_t gamepad_button(const std::string& button_name);

// Whether a game controller back end is there; the bus is connected on the first call.
bool game_controller_available();

inline constexpr const char* kNoGameController = "no game controller can be made here";

// Why no game controller can be had, with the cause on this system and what to do when the back
// end tells it: "no game controller can be made here: <cause>: <what to do>".
std::string game_controller_unavailable_reason();
// The console's words for a missing game controller: the bus driver's line, followed by the reason
// above when the back end tells a cause.
std::string game_controller_missing_text();

ActionTable gaming_joystick_actions(const std::shared_ptr<GamingJoystick>& joystick);

}  // namespace vexmoro
