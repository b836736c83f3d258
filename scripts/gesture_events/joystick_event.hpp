#pragma once
// Hand-driven virtual gamepad. JoystickButtonPressEvent holds a button down while a hand gesture
// is held ("press"(button) / "release"(button)). JoystickWristEvent turns the palm's tilts into a
// stick ("stick_move"(x, y), each -32767..32767) or the two analog triggers
// ("joystick_left_trig"/"joystick_right_trig"(0..255)), after the gesture has been held
// max(2, "events/joystick/settings/frames_for_switch") frames, with fixed dead zones and the
// full-scale tilts of "events/joystick/ratios/". Both let go of what they hold when removed.
#include <optional>
#include <string>

#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class JoystickButtonPressEvent : public SimpleGestureEvent {
public:
    JoystickButtonPressEvent(const std::string& button_name, const std::string& gesture_type);

    void update() override;
    bool _check_state() override;
    void _check_hand_active_state();
    // Releases a pressed button, so it does not stay down after the event is gone.
    void force_deactivate() override;

    std::string _button_name;
    std::string _gesture_type;
    bool _off_button_pressed = false;
    bool _hand_active_state = false;

private:
    // The button's name.
    Trigger<std::string> _press{_triggers, "press"};
    Trigger<std::string> _release{_triggers, "release"};
};

class JoystickWristEvent : public SimpleGestureEvent {
public:
    static constexpr int max_input_range_joystick = 32767;
    static constexpr int max_input_range_trigger = 255;

    // Ratios of 0 or below fail with a ValueError naming the setting.
    JoystickWristEvent(const std::string& analog_name, const std::string& gesture_type, const std::string& switch_,
                       const std::string& mode);

    void update() override;
    bool _check_state() override;
    // Centres a deflected stick and lets go of pressed triggers.
    void force_deactivate() override;
    // The triggers of the selected output must be bound while the output is on.
    void set_trigger_functions(const TriggerFunctions& funcs) override;

    int64_t _get_frames_held();
    // (front/back, left/right) tilt; nullopt without a usable hand position.
    std::optional<std::pair<double, double>> _get_ratio();
    void _stick_mapper(double FB_ratio, double LR_ratio, int max_input_range_joystick);
    void _trigger_mapper(double LR_ratio, int max_input_range_trigger);
    void _set_ratios();

    double _n_frames_for_switch = 2;
    std::string _analog_name;
    std::string _gesture_type;
    std::string _switch;
    std::string _mode;
    double ratio_stick_left = 0, ratio_stick_right = 0, ratio_stick_forward = 0, ratio_stick_backward = 0;
    double ratio_trigger_outwards = 0, ratio_trigger_inwards = 0;

private:
    bool _stick_deflected = false;
    bool _triggers_pressed = false;
    // (x, y) of the stick; a trigger's value.
    Trigger<int64_t, int64_t> _stick_move{_triggers, "stick_move"};
    Trigger<int64_t> _left_trigger{_triggers, "joystick_left_trig"};
    Trigger<int64_t> _right_trigger{_triggers, "joystick_right_trig"};
};

}  // namespace vexmoro
