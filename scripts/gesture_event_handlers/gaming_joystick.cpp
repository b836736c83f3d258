/*
 * Drives a virtual Xbox 360 controller over the ViGEm bus. Each action changes its own part of one
 * stored report and sends the whole report, so buttons, sticks and triggers keep their state
 * between calls. The constructor does not connect the bus; game_controller_available does, and has
 * to succeed first. Failing to connect or to create the controller throws, whereas an unknown
 * button, an out-of-range value or a failed send is written to stderr and the run goes on.
 */
#include "gesture_event_handlers/gaming_joystick.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "common/errors.hpp"
#include "platform/platform.hpp"

namespace vexmoro {

namespace {

using namespace platform;

// The range used is symmetric, -32767 to 32767, although int16_t reaches -32768, so full
// deflection is equally large both ways.
constexpr int64_t kStickMax = 32767;
constexpr int64_t kTriggerMax = 255;

// A value outside its control's range is reported and held at the range's end.
int64_t in_range(const char* control, int64_t value, int64_t low, int64_t high) {
    // Must run before the callers' narrowing casts: 40000 cast straight to int16_t would wrap to
    // -25536 and push the stick the other way, while here it becomes 32767.
    if (value >= low && value <= high) return value;
    std::cerr << "Game controller: " << control << " value " << value << " is outside " << low << " to " << high
              << "; " << std::clamp(value, low, high) << " is sent" << std::endl;
    return std::clamp(value, low, high);
}

bool set_button(uint16_t& buttons, const std::string& button_name, bool pressed) {
    const uint16_t bit = gamepad_button(button_name);
    // Zero can stand for an unknown name because each real button has one bit set; the button word
    // is then left as it was.
    if (!bit) {
        std::cerr << "Game controller: unknown button name '" << button_name
                  << "' (known: up, down, left, right, s_left, s_right, a, b, x, y, start, back)" << std::endl;
        return false;
    }
    // Only the named bit changes: with a (0x1000) and b (0x2000) held the word is 0x3000, and
    // releasing a leaves 0x2000.
    buttons = pressed ? (buttons | bit) : (buttons & ~bit);
    return true;
}

}  // namespace

// Names are matched exactly, including case, so "A" gives 0 while "a" gives its bit.
uint16_t gamepad_button(const std::string& button_name) {
    static const std::pair<const char*, uint16_t> buttons[] = {
        {"up", XUSB_GAMEPAD_DPAD_UP},           {"down", XUSB_GAMEPAD_DPAD_DOWN},
        {"left", XUSB_GAMEPAD_DPAD_LEFT},       {"right", XUSB_GAMEPAD_DPAD_RIGHT},
        {"s_left", XUSB_GAMEPAD_LEFT_SHOULDER}, {"s_right", XUSB_GAMEPAD_RIGHT_SHOULDER},
        {"a", XUSB_GAMEPAD_A},                  {"b", XUSB_GAMEPAD_B},
        {"x", XUSB_GAMEPAD_X},                  {"y", XUSB_GAMEPAD_Y},
        {"start", XUSB_GAMEPAD_START},          {"back", XUSB_GAMEPAD_BACK},
    };
    for (const auto& [name, bit] : buttons)
        if (button_name == name) return bit;
    return 0;
}

// Returns false when there is no bus, but throws when a bus is there and connecting to it fails.
bool game_controller_available() {
    GameControllerBus& bus = game_controller();
    if (!bus.available()) return false;
    // The bus is connected once for the process (a later error is that of adding the controller).
    static GameControllerBus* connected = nullptr;
    // Compares addresses, so a different bus object is connected anew while the same one is not
    // connected twice.
    if (connected != &bus) {
        const VigemError error = bus.connect();
        if (error != VigemError::VIGEM_ERROR_NONE && error != VigemError::VIGEM_ERROR_BUS_ALREADY_CONNECTED)
            throw RuntimeError(vigem_error_name(error));
        // Recorded only after success; a failed connect throws before this and is tried again on
        // the next call.
        connected = &bus;
    }
    return true;
}

std::string game_controller_unavailable_reason() {
    const std::string reason = game_controller().unavailable_reason();
    // An empty reason leaves the fixed text alone, without a trailing colon.
    return reason.empty() ? kNoGameController : std::string(kNoGameController) + ": " + reason;
}

std::string game_controller_missing_text() {
    // The driver's name means nothing here: what can be done about it follows.
    std::string text = "ViGEmBus is not installed on machine";
    if (!game_controller().unavailable_reason().empty()) text += "; " + game_controller_unavailable_reason();
    return text;
}

GamingJoystick::GamingJoystick() {
    GameControllerBus& bus = game_controller();
    _gamepad = bus.target_x360_alloc();
    // The destructor does not run for an object whose constructor throws, so each failure below
    // undoes its own steps: a failed add frees the target, a failed attachment removes it and then
    // frees it.
    const VigemError error = bus.target_add(_gamepad);
    if (error != VigemError::VIGEM_ERROR_NONE) {
        bus.target_free(_gamepad);
        throw RuntimeError(vigem_error_name(error));
    }
    if (!bus.target_is_attached(_gamepad)) {
        bus.target_remove(_gamepad);
        bus.target_free(_gamepad);
        throw RuntimeError("The virtual game controller was not attached");
    }
    // Gives the new controller a state at once, before the first action arrives.
    _send();
}

GamingJoystick::~GamingJoystick() {
    GameControllerBus& bus = game_controller();
    // Removal comes before freeing, since the bus still needs the target handle to unplug it.
    bus.target_remove(_gamepad);
    bus.target_free(_gamepad);
}

void GamingJoystick::_send() {
    const VigemError error = game_controller().target_x360_update(_gamepad, _report);
    // A game runs on through a controller error; the console tells why the game missed input.
    if (error != VigemError::VIGEM_ERROR_NONE)
        std::cerr << "Game controller: sending the report failed: " << vigem_error_name(error) << std::endl;
}

void GamingJoystick::press_action(const std::string& button_name) {
    // The result is not needed: an unknown name has already been reported and leaves the word
    // unchanged, so the send below repeats the current state.
    set_button(_report.wButtons, button_name, true);
    _send();
}

void GamingJoystick::release_action(const std::string& button_name) {
    set_button(_report.wButtons, button_name, false);
    _send();
}

void GamingJoystick::joystick_left_move(int64_t x_value, int64_t y_value) {
    // Both axes are stored before the single send, so a diagonal move reaches the game as one
    // change and not as two steps.
    _report.sThumbLX = static_cast<int16_t>(in_range("left stick x", x_value, -kStickMax, kStickMax));
    _report.sThumbLY = static_cast<int16_t>(in_range("left stick y", y_value, -kStickMax, kStickMax));
    _send();
}

void GamingJoystick::joystick_right_move(int64_t x_value, int64_t y_value) {
    _report.sThumbRX = static_cast<int16_t>(in_range("right stick x", x_value, -kStickMax, kStickMax));
    _report.sThumbRY = static_cast<int16_t>(in_range("right stick y", y_value, -kStickMax, kStickMax));
    _send();
}

void GamingJoystick::joystick_left_trigger(int64_t value) {
    // A value of 300 is sent as 255 and -5 as 0, so the cast to uint8_t cannot wrap.
    _report.bLeftTrigger = static_cast<uint8_t>(in_range("left trigger", value, 0, kTriggerMax));
    _send();
}

void GamingJoystick::joystick_right_trigger(int64_t value) {
    _report.bRightTrigger = static_cast<uint8_t>(in_range("right trigger", value, 0, kTriggerMax));
    _send();
}

ActionTable gaming_joystick_actions(const std::shared_ptr<GamingJoystick>& j) {
    using J = GamingJoystick;
    // No default values are given, so a configured action has to supply each argument: a button
    // name, an x and y pair, or one trigger value.
    return {
        {"press_action", bind_action(j, "press_action", &J::press_action)},
        {"release_action", bind_action(j, "release_action", &J::release_action)},
        {"joystick_left_move", bind_action(j, "joystick_left_move", &J::joystick_left_move)},
        {"joystick_right_move", bind_action(j, "joystick_right_move", &J::joystick_right_move)},
        {"joystick_left_trigger", bind_action(j, "joystick_left_trigger", &J::joystick_left_trigger)},
        {"joystick_right_trigger", bind_action(j, "joystick_right_trigger", &J::joystick_right_trigger)},
    };
}

}  // namespace vexmoro
