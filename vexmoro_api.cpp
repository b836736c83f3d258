#include "vexmoro_api.hpp"

#include "gesture_recorder/customize_gesture_recorder.hpp"

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>

#include <opencv2/core/utility.hpp>

#include "body_module/body_module.hpp"
#include "common/errors.hpp"
#include "common/help_file.hpp"
#include "common/paths.hpp"
#include "core/model.hpp"
#include "core/run_context.hpp"
#include "gesture_event_handlers/correction_mode.hpp"
#include "gesture_event_handlers/customize_gesture_notification.hpp"
#include "gesture_event_handlers/gaming_joystick.hpp"
#include "gesture_event_handlers/pydirect_directx_actions.hpp"
#include "gesture_event_handlers/speaker_identification.hpp"
#include "gesture_loader.hpp"
#include "mode_controller.hpp"
#include "platform/platform.hpp"
#include "speech_module/ask_qelo.hpp"
#include "tools/camera.hpp"
#include "tools/config.hpp"
#include "tools/json_editors/event_editor.hpp"
#include "tools/json_editors/events_file.hpp"
#include "tools/json_editors/gesture_editor.hpp"
#include "tools/json_editors/mode_editor.hpp"
#include "tools/json_editors/mode_file.hpp"
#include "tools/view.hpp"
#include "eye_module/eye_calibration.hpp"

namespace vexmoro {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr int kNoKey = -1;
constexpr int kFullStop = 46;
constexpr int kQuestionMark = 63;
// How long the stop waits for key and click actions still being sent.
constexpr auto kActionsInFlightWait = std::chrono::milliseconds(2000);

// ---- Load step ---------------------------------------------------------------------------------

std::mutex& load_mutex() {
    static std::mutex m;
    return m;
}
bool package_loaded = false;

// ---- Class-level state ---------------------------------------------------------------------------

struct State {
    std::mutex _lock;  // one start, frame, calibration request or preparation at a time

    // Fixed objects, made once by define().
    // The mode file's one document: the class's mode editor is its editor, the mode controller
    // stores the current mode in it.
    std::shared_ptr<ModeFile> _mode_file;
    std::unique_ptr<GestureEditor> _gestures_editor;
    // The events file's one document, likewise: the class's events editor is its editor, and the
    // running system stores in it the end of a recorded gesture's trying out.
    std::unique_ptr<EventsFile> _events_file;
    ConfigEditor* _config_editor = nullptr;

    // The running system's shared state, handed to the parts when they are made.
    RunContext _context;

    // Running parts. The frame loop changes them holding _lock; other threads (show_view,
    // hide_view, change_mode) only copy a pointer, under parts_mutex.
    std::mutex parts_mutex;
    Camera* _camera = nullptr;
    std::shared_ptr<View> _view;
    std::shared_ptr<Model> _model;
    std::shared_ptr<ModeController> _mode_controller;

    std::atomic<bool> _view_hidden{false};
    bool _change_camera = false;
    std::atomic<bool> _active{false};
    std::atomic<bool> _stop_next_iteration{false};

    // The pending calibration request. Each request gets a number; the frame loop records the
    // number of the request it carried out, with its result or its failure, and wakes the
    // requesters waiting for it.
    std::mutex calibration_mutex;
    std::condition_variable calibration_carried_out;
    std::optional<std::string> _calibrating;
    Value _calibrating_params;
    uint64_t calibration_requested = 0;
    uint64_t calibration_done = 0;
    CalibrationResult calibration_result;
    std::exception_ptr calibration_error;

    std::function<std::unique_ptr<PreviewWindow>()> window_factory;
};

State& state() {
    static State s;
    return s;
}

std::mutex& define_mutex() {
    static std::mutex m;
    return m;
}
bool defined = false;

template <class T>
std::shared_ptr<T> copy_part(std::shared_ptr<T> State::*field) {
    std::lock_guard<std::mutex> lock(state().parts_mutex);
    return state().*field;
}

// The camera closes at stop; a later start opens it again.
Camera& take_camera() {
    Camera& camera = Camera::getinstance();
    if (camera.closed()) camera.reopen();
    return camera;
}

// What a run starts from: the camera, and what the configuration stores of the state that changes
// as it runs: the exercise set ("modules/body/mode"), which the body events replace as they are
// set up, and the gaze steering's direction ("modules/eye/cons_direction").
void start_context(RunContext& context, Camera& camera) {
    context.set_camera(&camera);
    Config& config = Config::getinstance();
    auto setting = [&config](const char* path, const std::string& otherwise) {
        try {
            return config.get_data(path).str();
        } catch (const KeyError&) {
            return otherwise;
        }
    };
    context.set_exercise_set(setting("modules/body/mode", RunContext::kDefaultExerciseSet));
    context.set_gaze_direction(setting("modules/eye/cons_direction", ""));
}

void open_help() {
    open_help_file([](const std::string& path) { platform::shell().open(path); });
}

// Closes whatever `start` made before it failed, so nothing stays open.
void undo_failed_start() {
    State& s = state();
    std::shared_ptr<View> view;
    Camera* camera = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.parts_mutex);
        view = std::move(s._view);
        camera = s._camera;
        s._camera = nullptr;
        s._model.reset();
        s._mode_controller.reset();
        s._view.reset();
    }
    s._context.set_camera(nullptr);
    try {
        if (view) view->close();
        if (camera) camera->close();
    } catch (const std::exception& e) {
        std::cerr << "closing after a failed start: " << e.what() << std::endl;
    }
}

// ---- Frame phases (run() calls them in order, holding the class lock) ----------------------------

// A pending calibration request, carried out now. Its failure is recorded for the requester and
// returned, to be raised once a pending stop has been carried out.
std::exception_ptr carry_out_calibration_request() {
    State& s = state();
    std::optional<std::string> module_name;
    Value params;
    uint64_t request = 0;
    {
        std::lock_guard<std::mutex> c(s.calibration_mutex);
        module_name = s._calibrating;
        params = s._calibrating_params;
        request = s.calibration_requested;
    }
    if (!module_name) return nullptr;
    std::exception_ptr failure;
    CalibrationResult result;
    try {
        result = get_module_class(*module_name).calibrate(params);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> c(s.calibration_mutex);
        s.calibration_error = failure;
        s.calibration_result = std::move(result);
        s._calibrating_params = Value();
        s._calibrating.reset();
        s.calibration_done = request;
    }
    s.calibration_carried_out.notify_all();
    return failure;
}

// Pending requests: a calibration, then a stop. A calibration failure is raised after the stop,
// so neither the requester nor a stop waits forever.
void run_pending_requests() {
    State& s = state();
    const std::exception_ptr calibration_failure = carry_out_calibration_request();
    if (s._stop_next_iteration) {
        struct ClearFlag {
            ~ClearFlag() { state()._stop_next_iteration = false; }
        } clear_flag;
        VexmoroAPI::_stop();
    }
    if (calibration_failure) std::rethrow_exception(calibration_failure);
}

// The model's step; false when it stopped the system.
bool run_model(cv::Mat& frame, bool delivered) {
    try {
        state()._model->process_frame(frame, delivered);
    } catch (const CalibrationCancelled&) {
        // The user closed the window during the eye calibration: stop as when the window closes.
        VexmoroAPI::_stop();
        return false;
    }
    return true;
}

// Shows the frame; the key pressed meanwhile, kNoKey when none.
int show_frame(cv::Mat& frame, bool delivered) {
    std::optional<int> shown = state()._view->update_display(frame, delivered);
    return shown ? *shown : kNoKey;
}

// "." starts choosing another camera (the keys that follow pick it), "?" opens the help; a
// camera that fails is switched the same way.
void handle_keys(int key, const CameraState& status) {
    State& s = state();
    if (key == kFullStop && !s._change_camera) {
        s._change_camera = true;
        s._view->update_change_camera(true, status.camera_nr);
        key = kNoKey;
    } else if (key == kQuestionMark) {
        open_help();
    }
    if (!status.pass || s._change_camera) {
        if (s._camera->change_camera(key)) {
            s._change_camera = false;
            // The camera switched to: the frame's state is the one before the switch.
            s._view->update_change_camera(false, s._camera->state().camera_nr);
        }
    }
}

}  // namespace

void load_package() {
    std::lock_guard<std::mutex> lock(load_mutex());
    if (package_loaded) return;
    // OpenCV works on the calling thread: a frame's jobs are small, and between them the workers of
    // its pool spin (with no camera at all, they alone took a tenth of a core).
    cv::setNumThreads(1);
    // The data folder, then the configuration (reads config.json).
    data_path();
    Config::getinstance();
    // The correction table must be there before anything types dictation.
    CorrectionMode::set_up_component();
    // Speaker identification's lock exists before any of its threads.
    SpeakerIdentification::lock();
    // The voice listener's component: where the speech models are, and the speaker files.
    Ask_QELO::set_up_component();
    // The virtual game controller: without its bus the system runs on without it.
    bool game_controller = false;
    try {
        game_controller = platform::game_controller().available();
    } catch (const std::exception&) {
        game_controller = false;
    }
    if (!game_controller) std::cout << game_controller_missing_text() << std::endl;
    // The camera opens at load and captures from then on.
    Camera::getinstance();
    load_mode_controller_settings();
    load_body_package();
    package_loaded = true;
}

// ---- Class set-up --------------------------------------------------------------------------------

void VexmoroAPI::define() {
    std::lock_guard<std::mutex> lock(define_mutex());
    if (defined) return;
    State& s = state();
    s._mode_file = std::make_shared<ModeFile>();
    s._gestures_editor = std::make_unique<GestureEditor>(false);
    s._events_file = std::make_unique<EventsFile>();
    s._config_editor = &Config::getinstance().get_editor();
    defined = true;
}

// ---- Start, frame loop, stop ---------------------------------------------------------------------

void VexmoroAPI::start() {
    define();
    State& s = state();
    std::lock_guard<std::mutex> lock(s._lock);
    if (s._active) throw RuntimeError("VX already running");
    try {
        Camera& camera = take_camera();
        start_context(s._context, camera);
        {
            std::lock_guard<std::mutex> parts(s.parts_mutex);
            s._camera = &camera;
            s._model = std::make_shared<Model>();
        }
        auto view = std::make_shared<View>(true, s._view_hidden.load(),
                                           s.window_factory ? s.window_factory() : nullptr);
        {
            std::lock_guard<std::mutex> parts(s.parts_mutex);
            s._view = view;
        }
        auto mode_controller = std::make_shared<ModeController>(s._context, *s._model, view.get(), s._mode_file);
        {
            std::lock_guard<std::mutex> parts(s.parts_mutex);
            s._mode_controller = mode_controller;
        }
    } catch (...) {
        undo_failed_start();
        throw;
    }
    s._active = true;
}

void VexmoroAPI::run() {
    define();
    State& s = state();
    std::lock_guard<std::mutex> lock(s._lock);
    run_pending_requests();
    if (!s._active) return;
    TryingOutNotice::store_ends(s._context.trying_out(), *s._events_file);
    CameraRead read = s._camera->read();
    s._mode_controller->change_mode_if_needed();
    // A frame the camera did not deliver (its own notice, or the last picture again while reads
    // fail) holds nothing new for the camera's modules; voice commands still come in.
    if (!run_model(read.frame, read.delivered)) return;
    const int key = show_frame(read.frame, read.delivered);
    handle_keys(key, read.status);
    if (s._view->was_closed_by_user()) {
        std::cout << "closing" << std::endl;
        _stop();
    }
}

void VexmoroAPI::stop() {
    State& s = state();
    if (!s._active) throw RuntimeError("VX is not running");
    s._stop_next_iteration = true;
    while (s._stop_next_iteration) {
        // The system may have stopped by itself meanwhile (the user closed the window); then no
        // frame will come to carry the request out.
        if (!s._active && s._lock.try_lock()) {
            s._stop_next_iteration = false;
            s._lock.unlock();
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

void VexmoroAPI::_stop() {
    State& s = state();
    s._active = false;
    // The parts leave the class before they close, so a stop that failed part-way (a refused save)
    // is not repeated by the next stop, which would report the parts already closed as failures.
    // Every part closes even when an earlier one fails; the first failure is raised.
    std::shared_ptr<Model> model;  // outlives the mode controller, which takes its events out of it
    std::shared_ptr<View> view;
    std::shared_ptr<ModeController> mode_controller;
    Camera* camera = nullptr;
    {
        std::lock_guard<std::mutex> parts(s.parts_mutex);
        model = std::exchange(s._model, nullptr);
        view = std::exchange(s._view, nullptr);
        mode_controller = std::exchange(s._mode_controller, nullptr);
        camera = std::exchange(s._camera, nullptr);
    }
    std::exception_ptr first_failure;
    auto close = [&first_failure](const std::function<void()>& step) {
        try {
            step();
        } catch (...) {
            if (!first_failure) first_failure = std::current_exception();
        }
    };
    if (view) close([&] { view->close(); });
    if (mode_controller) close([&] { mode_controller->close(); });
    // A notice of a gesture being tried out goes with the system it came from; an answer it gave
    // before is stored.
    close([] { platform::notices().close(); });
    close([&s] { TryingOutNotice::store_ends(s._context.trying_out(), *s._events_file); });
    s._context.set_camera(nullptr);
    if (camera) close([&] { camera->close(); });
    // The events just ended release their keys on threads of their own: the stop is done when
    // those have been sent (a process that exits next must not lose them).
    pydirect_directx_actions::wait_for_actions(kActionsInFlightWait);
    if (first_failure) std::rethrow_exception(first_failure);
}

bool VexmoroAPI::get_state() { return state()._active; }

// ---- Host requests -------------------------------------------------------------------------------

CalibrationResult VexmoroAPI::calibrate_module(const std::string& name, const Value& params) {
    define();
    State& s = state();
    uint64_t request = 0;
    {
        std::lock_guard<std::mutex> lock(s._lock);
        if (s._active) throw RuntimeError("Can't calibrate. VX already running");
        std::lock_guard<std::mutex> c(s.calibration_mutex);
        s._calibrating = name;
        s._calibrating_params = params;
        request = ++s.calibration_requested;
    }
    std::unique_lock<std::mutex> c(s.calibration_mutex);
    // A request replaced before it was carried out ends with the one that replaced it.
    s.calibration_carried_out.wait(c, [&] { return s.calibration_done >= request; });
    if (s.calibration_error) std::rethrow_exception(s.calibration_error);
    return s.calibration_result;
}

void VexmoroAPI::init_modules(const std::vector<std::string>& names) {
    define();
    State& s = state();
    std::lock_guard<std::mutex> lock(s._lock);
    if (s._active) throw RuntimeError("Can't pre initialize modules. VX already running");
    for (const auto& name : names) get_module_class(name).pre_initialize();
}

void VexmoroAPI::show_view() {
    State& s = state();
    s._view_hidden = false;
    if (auto view = copy_part(&State::_view)) view->show();
}

void VexmoroAPI::hide_view() {
    State& s = state();
    s._view_hidden = true;
    if (auto view = copy_part(&State::_view)) view->hide();
}

void VexmoroAPI::change_mode(const Value& mode) {
    if (!state()._active) throw RuntimeError("Can't change mode. VX not running");
    if (auto mode_controller = copy_part(&State::_mode_controller)) mode_controller->set_next_mode(mode);
}

ConfigEditor& VexmoroAPI::get_config_editor() {
    define();
    return *state()._config_editor;
}

ModeEditor& VexmoroAPI::get_mode_editor() {
    define();
    // A whole-file save through this editor keeps a mode the running system stored since.
    return state()._mode_file->editor();
}

GestureEditor& VexmoroAPI::get_gestures_editor() {
    define();
    return *state()._gestures_editor;
}

EventEditor& VexmoroAPI::get_events_editor() {
    define();
    // A whole-file save through this editor keeps an end of trying out the running system stored.
    return state()._events_file->editor();
}

Value VexmoroAPI::record_gesture(const Value& parameter_dict) {
    define();
    const char* keys[] = {"file_path", "name", "tag", "hand", "event_type", "event", "focus", "angle"};
    for (const char* key : keys) {
        if (!parameter_dict.as_map().contains(key)) throw KeyError(Value(key).repr());
    }
    ModeEditor& modes = get_mode_editor();  // the recorder saves through it
    // The recorder writes the events file whole: the running system's stores wait until it is done.
    const std::unique_lock<std::mutex> events_held = state()._events_file->hold();
    // One recorder for the process, made on the first recording.
    static CustomizeGestureRecorder recorder;
    const ValueMap& p = parameter_dict.as_map();
    const Value angle = *p.find("angle");
    const bool angle_change_flag = !(angle.is_text() && angle.as_text() == "False");
    return Value(recorder.record_gesture_from_file(
        p.find("file_path")->as_text(), "hand", p.find("hand")->as_text(), p.find("name")->as_text(), angle_change_flag,
        p.find("tag")->as_text(), p.find("focus")->as_text(), p.find("event")->as_text(), get_gestures_editor(), modes,
        get_events_editor()));
}

// ---- Seams ----------------------------------------------------------------------------------------

void VexmoroAPI::set_window_factory(std::function<std::unique_ptr<PreviewWindow>()> factory) {
    state().window_factory = std::move(factory);
}

std::shared_ptr<View> VexmoroAPI::view() { return copy_part(&State::_view); }
std::shared_ptr<ModeController> VexmoroAPI::mode_controller() { return copy_part(&State::_mode_controller); }
std::shared_ptr<Model> VexmoroAPI::model() { return copy_part(&State::_model); }

}  // namespace vexmoro
