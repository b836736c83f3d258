#pragma once
// The control interface of the whole system: start it, run it one frame at a time, stop it, and
// serve a host's requests (calibration, module preparation, mode changes, showing and hiding the
// preview, the data files' editors, gesture recording). All state is class-level: one system per
// process. The program's own start-up (main.cpp) loads the package, then starts and runs it.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/value.hpp"
#include "core/calibration_result.hpp"

namespace vexmoro {

class Camera;
class Model;
class View;
class PreviewWindow;
class ModeController;
class ConfigEditor;
class ModeEditor;
class GestureEditor;
class EventEditor;

// Brings every subsystem up once per process, in a fixed order: the data folder, the
// configuration, the game-controller check, the camera, the mode controller's settings. A later
// call does nothing; a failure leaves the step undone, so a later call tries again.
void load_package();

class VexmoroAPI {
public:
    VexmoroAPI() = delete;

    // Sets up the class-level state once (reads mode_controller.json, gestures.json and
    // events.json into the class's editors). Every operation below does it first.
    static void define();

    static void start();
    static void run();
    static void stop();
    static void _stop();
    static bool get_state();

    // Returns, once the frame loop has carried the calibration out, what it measured and stored.
    static CalibrationResult calibrate_module(const std::string& name, const Value& params = Value());
    static void init_modules(const std::vector<std::string>& names);
    static void show_view();
    static void hide_view();
    static void change_mode(const Value& mode = Value());
    static ConfigEditor& get_config_editor();
    static ModeEditor& get_mode_editor();
    static GestureEditor& get_gestures_editor();
    static EventEditor& get_events_editor();
    static Value record_gesture(const Value& parameter_dict);

    // Seam: the preview window of the views that `start` creates (tests use one without a
    // screen). Null: the view's own window.
    static void set_window_factory(std::function<std::unique_ptr<PreviewWindow>()> factory);
    // Parts while running (the command line and tests look at them); null while stopped.
    static std::shared_ptr<View> view();
    static std::shared_ptr<ModeController> mode_controller();
    static std::shared_ptr<Model> model();
};

}  // namespace vexmoro
