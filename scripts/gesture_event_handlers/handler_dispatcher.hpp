#pragma once
// The handler dispatcher: turns a trigger's [handler name, function name] pair from events.json
// into an action. Handler objects are created on the first request that names them (with the
// objects they depend on), kept, and shared by every later request, so all events that name a
// handler act on one object for as long as the dispatcher lives.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gesture_event_handlers/handler_action_tables.hpp"

namespace vexmoro {

class View;
class MonitorTracker;
class AreaOfInterest;
class ExerciseDisplay;
class ExtremityCircles;
class EditConfigFile;

// Records a mode for the next frame; none selects the next mode of the iteration order.
using ModeChangeMethod = std::function<void(const Value& mode)>;

class GestureEventHandlers {
public:
    GestureEventHandlers(ModeChangeMethod mode_change_method, View* view);
    ~GestureEventHandlers();
    GestureEventHandlers(const GestureEventHandlers&) = delete;
    GestureEventHandlers& operator=(const GestureEventHandlers&) = delete;

    // Unknown handler names fail with a ValuesRuntimeError holding
    // "Attempt to get an undefined event handler:" and the name; unknown function names with a
    // RuntimeError naming the function and the handler.
    HandlerAction get_handler_func(const std::string& handler_name, const std::string& function_name);

    // The 22 handler names, in table order.
    static const std::vector<std::string>& handler_names();
    // Whether a handler name has its class in this build (the others fail when requested).
    static bool handler_available(const std::string& handler_name);

    // Shared objects, for tests and for handlers that need to see what exists.
    const std::shared_ptr<MonitorTracker>& monitor_tracker() const { return _monitor_tracker; }
    const std::shared_ptr<AreaOfInterest>& area_of_interest() const { return _aoi; }
    const std::shared_ptr<DesktopMouse>& desktop_mouse() const { return _mouse; }
    const std::shared_ptr<AOIMouse>& aoi_mouse() const { return _aoi_mouse; }
    const std::shared_ptr<DesktopTouch>& desktop_touch() const { return _touch; }
    const std::shared_ptr<DesktopPenInput>& desktop_pen() const { return _pen; }
    const std::shared_ptr<NoseBox>& nose_box() const { return _nose_box; }
    const std::shared_ptr<EditConfigFile>& edit_config() const { return _edit_config; }
    const std::shared_ptr<ExerciseDisplay>& exercise_display() const { return _exercise_display; }
    const std::shared_ptr<ExtremityCircles>& extremity_circles() const { return _extremity_circles; }

private:
    using Getter = HandlerAction (GestureEventHandlers::*)(const std::string&);
    struct Row {
        const char* name;
        Getter getter;
        bool available;
    };
    static const std::vector<Row>& rows();

    HandlerAction _get_mode_change_func(const std::string& function_name);
    HandlerAction _get_mode_iterative_change_func(const std::string& function_name);
    HandlerAction _get_desktop_mouse_func(const std::string& function_name);
    HandlerAction _get_aoi_mouse_func(const std::string& function_name);
    HandlerAction _get_desktop_touch_func(const std::string& function_name);
    HandlerAction _get_desktop_pen_func(const std::string& function_name);
    HandlerAction _get_keyboard_func(const std::string& function_name);
    HandlerAction _get_in_air_keyboard_func(const std::string& function_name);
    HandlerAction _get_aoi_func(const std::string& function_name);
    HandlerAction _get_monitor_tracker_func(const std::string& function_name);
    HandlerAction _get_extremity_actions_func(const std::string& function_name);
    HandlerAction _get_exercise_actions_func(const std::string& function_name);
    HandlerAction _get_nose_box_func(const std::string& function_name);
    HandlerAction _get_transcribe_func(const std::string& function_name);
    HandlerAction _get_correction_mode_func(const std::string& function_name);
    HandlerAction _get_speaker_identification_func(const std::string& function_name);
    HandlerAction _get_config_editor_func(const std::string& function_name);
    HandlerAction _get_extremity_walking_actions_func(const std::string& function_name);
    HandlerAction _get_gamepad_actions_func(const std::string& function_name);
    HandlerAction _get_gaming_joystick_func(const std::string& function_name);
    HandlerAction _get_fps_actions_func(const std::string& function_name);
    HandlerAction _get_customize_gesture_notification_func(const std::string& function_name);

    void _check_monitor_tracker_initialized();
    void _check_aoi_initialized();
    void _check_mouse_initialized();
    void _check_aoi_mouse_initialized();
    void _check_touch_initialized();
    void _check_pen_initalized();
    void _check_nose_box_initialized();
    void _check_change_config_initialized();
    void _check_exercise_display_initialized();
    void _check_extremity_circles_initialized();

    View* _view;
    ModeChangeMethod _mode_change_method;
    std::shared_ptr<AreaOfInterest> _aoi;
    std::shared_ptr<MonitorTracker> _monitor_tracker;
    std::shared_ptr<AOIMouse> _aoi_mouse;
    std::shared_ptr<DesktopMouse> _mouse;
    std::shared_ptr<DesktopTouch> _touch;
    std::shared_ptr<DesktopPenInput> _pen;
    std::shared_ptr<InAirKeyboard> _in_air_keyboard;
    std::shared_ptr<Keyboard> _keyboard;
    std::shared_ptr<ExerciseDisplay> _exercise_display;
    std::shared_ptr<ExtremityCircles> _extremity_circles;
    std::shared_ptr<ExtremityActions> _extremity_actions;
    std::shared_ptr<ExerciseActions> _exercise_actions;
    std::shared_ptr<NoseBox> _nose_box;
    std::shared_ptr<Transcriber> _transcriber;
    std::shared_ptr<CorrectionMode> _correction_mode;
    std::shared_ptr<SpeakerIdentification> _speaker_identification;
    std::shared_ptr<ExtremityWalkingActions> _extremity_walking_actions;
    std::shared_ptr<GamepadActions> _gamepad_actions;
    std::shared_ptr<FpsActions> _fps_actions;
    std::shared_ptr<EditConfigFile> _edit_config;
    std::shared_ptr<GamingJoystick> _gaming_joystick;
};

}  // namespace vexmoro
