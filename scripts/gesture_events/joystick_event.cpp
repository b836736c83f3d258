/*
 * Maps one hand gesture to virtual gamepad output. The button event turns the gesture's appearance
 * and loss into single press and release calls. The wrist event reads two palm tilts, divides them
 * by the configured full-scale tilts and sends clamped integers to the stick or the triggers. In
 * both, _check_state must run before update, which relies on the flags it sets, and further flags
 * remember what is still held so that force_deactivate can undo it.
 */
#include "gesture_events/joystick_event.hpp"

#include <algorithm>
#include <cmath>

#include "common/errors.hpp"
#include "gesture_events/hand_event_helpers.hpp"
#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {
// Dead zones are compared with the raw tilt and not subtracted from it, so output does not begin
// at zero: with a full-scale tilt of 0.5, the stick starts near 0.0875 / 0.5 * 32767, about 5734.
constexpr double kStickDeadZone = 0.0875;
constexpr double kTriggerDeadZone = 0.15;

// Python's round: halves go to the even neighbour.
int round_half_even(double value) { return static_cast<int>(std::nearbyint(value)); }
}  // namespace

// ---- Buttons ---------------------------------------------------------------------------------------

JoystickButtonPressEvent::JoystickButtonPressEvent(const std::string& button_name, const std::string& gesture_type)
    : SimpleGestureEvent({gesture_type}, {"press", "release"}, {"hand"}), _button_name(button_name),
      _gesture_type(gesture_type) {
    _gestures = {{"hand", {{gesture_type, nullptr}}}};
}

bool JoystickButtonPressEvent::_check_state() {
    // True with or without the gesture, since update also has work to do when the gesture is gone;
    // its presence goes into _hand_active_state instead.
    _state = true;
    _check_hand_active_state();
    return _state;
}

void JoystickButtonPressEvent::_check_hand_active_state() {
    _hand_active_state = _gestures["hand"][_gesture_type] != nullptr;
}

// Acts on changes only: _off_button_pressed lets a held gesture press once and a lost one release
// once. The release also looks at the slot itself, so a gesture that is back since the last
// _check_state keeps the button down.
void JoystickButtonPressEvent::update() {
    if (_hand_active_state && !_off_button_pressed) {
        _off_button_pressed = true;
        _press(_button_name);
    } else if (!_hand_active_state && _off_button_pressed && !_gestures["hand"][_gesture_type]) {
        _off_button_pressed = false;
        _release(_button_name);
    }
}

void JoystickButtonPressEvent::force_deactivate() {
    if (!_off_button_pressed) return;
    _off_button_pressed = false;
    _release(_button_name);
}

// ---- Wrist tilt -------------------------------------------------------------------------------------

JoystickWristEvent::JoystickWristEvent(const std::string& analog_name, const std::string& gesture_type,
                                       const std::string& switch_, const std::string& mode)
    : SimpleGestureEvent({gesture_type}, {"stick_move", "joystick_left_trig", "joystick_right_trig"}, {"hand"}) {
    // A setting of 0 or 1 still waits for 2 frames.
    _n_frames_for_switch =
        std::max(2.0, Config::getinstance().get_data("events/joystick/settings/frames_for_switch").as_float());
    _analog_name = analog_name;
    _gesture_type = gesture_type;
    _gestures = {{"hand", {{gesture_type, nullptr}}}};
    _switch = switch_;
    _mode = mode;
    _state = false;
    _set_ratios();
}

void JoystickWristEvent::_set_ratios() {
    auto& config = Config::getinstance();
    // Refuses zero, negative values and, because the test is written as !(value > 0), NaN as well.
    auto ratio = [&](const std::string& name) {
        const Setting ratio = config.get_data("events/joystick/ratios/" + name);
        const double value = ratio.as_float();
        // Each ratio is the tilt at full scale; the mapping divides by it.
        if (!(value > 0)) throw ValueError(ratio.where() + " must be above 0, not " + Value(value).repr());
        return value;
    };
    ratio_stick_left = ratio("stick_left");
    ratio_stick_right = ratio("stick_right");
    ratio_stick_forward = ratio("stick_forward");
    ratio_stick_backward = ratio("stick_backward");
    ratio_trigger_outwards = ratio("trigger_outwards");
    ratio_trigger_inwards = ratio("trigger_inwards");
}

void JoystickWristEvent::set_trigger_functions(const TriggerFunctions& funcs) {
    SimpleGestureEvent::set_trigger_functions(funcs);
    // With the output off, update sends nothing, so no trigger has to be bound.
    if (_switch != "on") return;
    if (_analog_name == "sticks") require_triggers("JoystickWristEvent", _triggers, {"stick_move"});
    else require_triggers("JoystickWristEvent", _triggers, {"joystick_left_trig", "joystick_right_trig"});
}

bool JoystickWristEvent::_check_state() {
    _state = _gestures["hand"][_gesture_type] != nullptr;
    return _state;
}

// Needs a filled slot. update calls it only when _state, which _check_state takes from this slot,
// is true.
int64_t JoystickWristEvent::_get_frames_held() { return _gestures["hand"][_gesture_type]->get_frames_held(); }

std::optional<std::pair<double, double>> JoystickWristEvent::_get_ratio() {
    auto position = hand_position_of(_gestures["hand"][_gesture_type]);
    if (!position) return std::nullopt;
    auto fb = position->get_palm_front_back_tilt(), lr = position->get_palm_left_right_tilt();
    if (!fb || !lr) return std::nullopt;
    return std::make_pair(*fb, *lr);
}

void JoystickWristEvent::update() {
    if (!_state) return;
    if (static_cast<double>(_get_frames_held()) < _n_frames_for_switch) return;
    auto ratios = _get_ratio();
    if (!ratios) return;
    const auto [FB_ratio, LR_ratio] = *ratios;
    // A middle knuckle level with the wrist has no tilt: the stick keeps its last value.
    if (!std::isfinite(FB_ratio) || !std::isfinite(LR_ratio)) return;
    if (_switch != "on") return;
    if (_analog_name == "sticks") {
        // One axis beyond the dead zone is enough to send both, so a small tilt on the other axis
        // is passed on as well.
        if (std::abs(FB_ratio) > kStickDeadZone || std::abs(LR_ratio) > kStickDeadZone)
            _stick_mapper(FB_ratio, LR_ratio, max_input_range_joystick);
    } else if (std::abs(LR_ratio) > kTriggerDeadZone) {
        _trigger_mapper(LR_ratio, max_input_range_trigger);
    }
}

// Each direction has its own full-scale tilt, and the result is clamped to the range. With a
// forward ratio of 0.5, a tilt of 0.25 gives 16383.5, which rounds to the even 16384.
void JoystickWristEvent::_stick_mapper(double FB_ratio, double LR_ratio, int max_input_range) {
    const double M = max_input_range;
    const double forward = FB_ratio > 0 ? std::min(FB_ratio / ratio_stick_forward * M, M)
                                        : std::max(FB_ratio / ratio_stick_backward * M, -M);
    const double sideways = LR_ratio > 0 ? std::min(LR_ratio / ratio_stick_left * M, M)
                                         : std::max(LR_ratio / ratio_stick_right * M, -M);
    // A left lean is positive as a tilt but negative as x, hence the sign change.
    const int x = -round_half_even(sideways), y = round_half_even(forward);
    _stick_deflected = x != 0 || y != 0;
    _stick_move(x, y);
}

// The left trigger goes with the outwards ratio and the right with the inwards one in both modes;
// the mode decides which lean drives which. In default mode with an inwards ratio of 0.5, a lean
// of -0.25 gives -127.5, rounded to -128: the right trigger gets 128, the left 0.
void JoystickWristEvent::_trigger_mapper(double LR_ratio, int max_input_range) {
    const double M = max_input_range;
    const bool lean_left = LR_ratio > 0;
    const bool default_mode = _mode == "default";
    const double ratio = (lean_left == default_mode) ? ratio_trigger_outwards : ratio_trigger_inwards;
    const double scaled = lean_left ? std::min(LR_ratio / ratio * M, M) : std::max(LR_ratio / ratio * M, -M);
    const int T = round_half_even(scaled);
    // The lean drives one trigger; the other is let go in the same frame.
    const bool left_trigger = lean_left == default_mode;
    // Triggers take no negative values, so a right lean is turned positive.
    const int value = lean_left ? T : -T;
    (left_trigger ? _left_trigger : _right_trigger)(value);
    (left_trigger ? _right_trigger : _left_trigger)(0);
    _triggers_pressed = value != 0;
}

void JoystickWristEvent::force_deactivate() {
    if (_stick_deflected) {
        _stick_deflected = false;
        _stick_move(0, 0);
    }
    // The flag does not tell which trigger is down, so both are set to 0.
    if (_triggers_pressed) {
        _triggers_pressed = false;
        _left_trigger(0);
        _right_trigger(0);
    }
}

}  // namespace vexmoro
