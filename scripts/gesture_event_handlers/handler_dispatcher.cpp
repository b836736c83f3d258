#include "gesture_event_handlers/handler_dispatcher.hpp"

#include <iostream>

// Handler families: one include per handler file of this folder.
#include "gesture_event_handlers/area_of_interest.hpp"
#include "gesture_event_handlers/desktop_mouse.hpp"
#include "gesture_event_handlers/desktop_pen.hpp"
#include "gesture_event_handlers/desktop_touch.hpp"
#include "gesture_event_handlers/edit_config.hpp"
#include "gesture_event_handlers/exercise_actions.hpp"
#include "gesture_event_handlers/exercise_display.hpp"
#include "gesture_event_handlers/extremity_actions.hpp"
#include "gesture_event_handlers/extremity_circles.hpp"
#include "gesture_event_handlers/monitor_tracker.hpp"
#include "gesture_event_handlers/nose_box.hpp"

namespace vexmoro {

namespace {

[[noreturn]] void undefined_function(const std::string& function_name, const std::string& suffix) {
    throw RuntimeError("Attempt to get an undefined event handler function:" + function_name + suffix);
}

HandlerAction lookup(const ActionTable& table, const std::string& function_name, const std::string& suffix) {
    for (const auto& [name, action] : table) {
        if (name == function_name) return action;
    }
    undefined_function(function_name, suffix);
}

// A handler whose class this build lacks: every request fails, whatever the function name.
[[noreturn]] void not_defined(const std::string& class_name) {
    throw RuntimeError("name '" + class_name + "' is not defined");
}

}  // namespace

const std::vector<GestureEventHandlers::Row>& GestureEventHandlers::rows() {
    using G = GestureEventHandlers;
    static const std::vector<Row> table = {
        {"ModeChange", &G::_get_mode_change_func, true},
        {"IterativeModeChange", &G::_get_mode_iterative_change_func, true},
        {"DesktopMouse", &G::_get_desktop_mouse_func, true},
        {"AOIMouse", &G::_get_aoi_mouse_func, true},
        {"DesktopTouch", &G::_get_desktop_touch_func, true},
        {"DesktopPenInput", &G::_get_desktop_pen_func, true},
        {"Keyboard", &G::_get_keyboard_func, false},
        {"InAirKeyboard", &G::_get_in_air_keyboard_func, false},
        {"AreaOfInterest", &G::_get_aoi_func, true},
        {"MonitorTracker", &G::_get_monitor_tracker_func, true},
        {"ExtremityActions", &G::_get_extremity_actions_func, true},
        {"ExerciseActions", &G::_get_exercise_actions_func, true},
        {"NoseBox", &G::_get_nose_box_func, true},
        {"Transcriber", &G::_get_transcribe_func, false},
        {"CorrectionMode", &G::_get_correction_mode_func, false},
        {"SpeakerIdentification", &G::_get_speaker_identification_func, false},
        {"EditConfigFile", &G::_get_config_editor_func, true},
        {"ExtremityWalkingActions", &G::_get_extremity_walking_actions_func, false},
        {"GamepadActions", &G::_get_gamepad_actions_func, false},
        {"GamingJoystick", &G::_get_gaming_joystick_func, false},
        {"FpsActions", &G::_get_fps_actions_func, false},
        {"CustomizeGestureNotification", &G::_get_customize_gesture_notification_func, false},
    };
    return table;
}

const std::vector<std::string>& GestureEventHandlers::handler_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& r : rows()) out.push_back(r.name);
        return out;
    }();
    return names;
}

bool GestureEventHandlers::handler_available(const std::string& handler_name) {
    for (const auto& r : rows()) {
        if (r.name == handler_name) return r.available;
    }
    return false;
}

GestureEventHandlers::GestureEventHandlers(ModeChangeMethod mode_change_method, View* view)
    : _view(view), _mode_change_method(std::move(mode_change_method)) {}

GestureEventHandlers::~GestureEventHandlers() = default;

HandlerAction GestureEventHandlers::get_handler_func(const std::string& handler_name, const std::string& function_name) {
    for (const auto& r : rows()) {
        if (r.name == handler_name) return (this->*r.getter)(function_name);
    }
    throw ValuesRuntimeError({Value("Attempt to get an undefined event handler:"), Value(handler_name)});
}

// ---- Mode changes ------------------------------------------------------------------------------

HandlerAction GestureEventHandlers::_get_mode_change_func(const std::string& function_name) {
    // The function name is the mode; it is checked only when the mode controller applies it.
    ModeChangeMethod method = _mode_change_method;
    std::string mode = function_name;
    return bind_callable<>("ModeChange", [method, mode]() { method(Value(mode)); });
}

HandlerAction GestureEventHandlers::_get_mode_iterative_change_func(const std::string&) {
    // The callback itself: no argument steps to the next mode, an argument names the mode.
    ModeChangeMethod method = _mode_change_method;
    return bind_callable<Value>("set_next_mode", [method](const Value& mode) { method(mode); }, {Value()});
}

// ---- Creators ----------------------------------------------------------------------------------

// Each creator first makes the objects its handler needs; a slot once filled is never replaced.
void GestureEventHandlers::_check_monitor_tracker_initialized() {
    if (!_monitor_tracker) _monitor_tracker = std::make_shared<MonitorTracker>();
}

void GestureEventHandlers::_check_aoi_initialized() {
    _check_monitor_tracker_initialized();
    if (!_aoi) _aoi = std::make_shared<AreaOfInterest>(_view, _monitor_tracker.get());
}

void GestureEventHandlers::_check_mouse_initialized() {
    _check_monitor_tracker_initialized();
    if (!_mouse) _mouse = std::make_shared<DesktopMouse>(_monitor_tracker.get());
}

void GestureEventHandlers::_check_aoi_mouse_initialized() {
    _check_aoi_initialized();
    if (!_aoi_mouse) _aoi_mouse = std::make_shared<AOIMouse>(_aoi.get());
}

void GestureEventHandlers::_check_touch_initialized() {
    _check_aoi_initialized();
    if (!_touch) _touch = std::make_shared<DesktopTouch>(_aoi.get());
}

void GestureEventHandlers::_check_pen_initalized() {
    _check_aoi_initialized();
    if (!_pen) _pen = std::make_shared<DesktopPenInput>(_aoi.get());
}

void GestureEventHandlers::_check_change_config_initialized() {
    if (!_edit_config) _edit_config = std::make_shared<EditConfigFile>();
}

void GestureEventHandlers::_check_nose_box_initialized() {
    _check_monitor_tracker_initialized();
    if (!_nose_box) _nose_box = std::make_shared<NoseBox>(_view, _monitor_tracker.get());
}

// ---- Pointer handlers --------------------------------------------------------------------------

HandlerAction GestureEventHandlers::_get_desktop_mouse_func(const std::string& function_name) {
    _check_mouse_initialized();
    return lookup(desktop_mouse_actions(_mouse), function_name, " from DesktopMouse");
}

HandlerAction GestureEventHandlers::_get_aoi_mouse_func(const std::string& function_name) {
    _check_aoi_mouse_initialized();
    return lookup(aoi_mouse_actions(_aoi_mouse), function_name, " from AOIMouse");
}

HandlerAction GestureEventHandlers::_get_desktop_touch_func(const std::string& function_name) {
    _check_touch_initialized();
    return lookup(desktop_touch_actions(_touch), function_name, " from DesktopTouch");
}

HandlerAction GestureEventHandlers::_get_desktop_pen_func(const std::string& function_name) {
    _check_pen_initalized();
    return lookup(desktop_pen_actions(_pen), function_name, " from DesktopPenInput");
}

HandlerAction GestureEventHandlers::_get_nose_box_func(const std::string& function_name) {
    _check_nose_box_initialized();
    return lookup(nose_box_actions(_nose_box), function_name, " from NoseBox");
}

HandlerAction GestureEventHandlers::_get_aoi_func(const std::string& function_name) {
    _check_aoi_initialized();
    ActionTable table = {{"update_spacing_level", bind_action(_aoi, "update_spacing_level",
                                                              &AreaOfInterest::update_spacing_level, {Value()})}};
    return lookup(table, function_name, " from AreaOfInterest");
}

HandlerAction GestureEventHandlers::_get_monitor_tracker_func(const std::string& function_name) {
    _check_monitor_tracker_initialized();
    ActionTable table = {
        {"change_monitor", bind_action(_monitor_tracker, "change_monitor", &MonitorTracker::change_monitor)}};
    return lookup(table, function_name, " from MonitorTracker");
}

// ---- Exercise and extremity actions ----------------------------------------------------------------

void GestureEventHandlers::_check_exercise_display_initialized() {
    if (!_exercise_display) _exercise_display = std::make_shared<ExerciseDisplay>(_view);
}

void GestureEventHandlers::_check_extremity_circles_initialized() {
    if (!_extremity_circles) _extremity_circles = std::make_shared<ExtremityCircles>(_view);
}

HandlerAction GestureEventHandlers::_get_exercise_actions_func(const std::string& function_name) {
    _check_exercise_display_initialized();
    if (!_exercise_actions) _exercise_actions = std::make_shared<ExerciseActions>(_exercise_display);
    return lookup(exercise_actions(_exercise_actions), function_name, " from ExerciseActions");
}

HandlerAction GestureEventHandlers::_get_extremity_actions_func(const std::string& function_name) {
    _check_extremity_circles_initialized();
    if (!_extremity_actions) _extremity_actions = std::make_shared<ExtremityActions>(_extremity_circles);
    // The circles appear as soon as an extremity-trigger event is bound.
    _extremity_actions->set_extremity_circles();
    return lookup(extremity_actions(_extremity_actions), function_name, " from ExtremityActions");
}

// ---- Configuration switches --------------------------------------------------------------------

HandlerAction GestureEventHandlers::_get_config_editor_func(const std::string& function_name) {
    _check_change_config_initialized();
    // Eye-gaze switches without parameters, on the one object of the slot (never replaced).
    std::shared_ptr<EditConfigFile> edit_config = _edit_config;
    auto action = [edit_config](std::function<void(EditConfigFile&)> writes) {
        return bind_callable<>("EditConfigFile", [edit_config, writes] { writes(*edit_config); });
    };
    ActionTable table = {
        {"off_eye_gaze", action([](EditConfigFile& c) {
             c.set_value("handlers/eye_mode_switch/enable", Value("false"));
             c.set_value("modules/eye/cons_direction", Value(""));
             c.set_value("handlers/eye_go/enable", Value("false"));
         })},
        {"on_eye_gaze", action([](EditConfigFile& c) {
             c.set_value("handlers/eye_mode_switch/enable", Value("true"));
             c.set_value("handlers/eye_go/enable", Value("false"));
         })},
        {"on_off_cal", action([](EditConfigFile& c) { c.switch_boolean("handlers/eye_cal_switch/enable"); })},
        {"on_off_eye_go", action([](EditConfigFile& c) {
             c.set_value("handlers/eye_go/enable", Value("true"));
             c.set_value("modules/eye/cons_direction", Value(""));
         })},
        {"on_off_eye_gaze", action([](EditConfigFile& c) { c.switch_boolean("handlers/eye_mode_switch/enable"); })},
    };
    return lookup(table, function_name, " from EditConfigFile");
}

// ---- Handlers whose classes this build does not have yet ---------------------------------------

HandlerAction GestureEventHandlers::_get_keyboard_func(const std::string&) { not_defined("Keyboard"); }
HandlerAction GestureEventHandlers::_get_in_air_keyboard_func(const std::string&) { not_defined("InAirKeyboard"); }
HandlerAction GestureEventHandlers::_get_transcribe_func(const std::string&) { not_defined("Transcriber"); }
HandlerAction GestureEventHandlers::_get_correction_mode_func(const std::string&) { not_defined("CorrectionMode"); }
HandlerAction GestureEventHandlers::_get_speaker_identification_func(const std::string&) {
    not_defined("SpeakerIdentification");
}
HandlerAction GestureEventHandlers::_get_extremity_walking_actions_func(const std::string&) {
    not_defined("ExtremityWalkingActions");
}
HandlerAction GestureEventHandlers::_get_gamepad_actions_func(const std::string&) { not_defined("GamepadActions"); }
HandlerAction GestureEventHandlers::_get_fps_actions_func(const std::string&) { not_defined("FpsActions"); }
// The virtual game controller has no back end on this platform (see the load step's message).
HandlerAction GestureEventHandlers::_get_gaming_joystick_func(const std::string&) { not_defined("GamingJoystick"); }
HandlerAction GestureEventHandlers::_get_customize_gesture_notification_func(const std::string&) {
    not_defined("CustomizedGestureEvent");
}

}  // namespace vexmoro
