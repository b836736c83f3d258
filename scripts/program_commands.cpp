#include "program_commands.hpp"

#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>

#include "calibrate_command.hpp"
#include "command_line.hpp"
#include "command_preamble.hpp"
#include "common/errors.hpp"
#include "common/formatting.hpp"
#include "core/mode_traits.hpp"
#include "mode_controller.hpp"
#include "platform/data_folder_lock.hpp"
#include "stop_signals.hpp"
#include "tools/camera.hpp"
#include "tools/camera_clip.hpp"
#include "tools/config.hpp"
#include "tools/json_editors/event_editor.hpp"
#include "tools/json_editors/gesture_editor.hpp"
#include "tools/json_editors/mode_editor.hpp"
#include "tools/setting.hpp"
#include "tools/video_playback.hpp"
#include "tools/view.hpp"
#include "vexmoro_api.hpp"

namespace vexmoro {

namespace {

constexpr const char* kCameraPath = "general/camera/camera_nr";

// Reports a failure the way the console shows one: its kind, then its message.
int fail_with(const std::exception& e) { return report_failure(e); }

// ---- What comes before the package loads ----------------------------------------------------------

std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : v.str(); }

void check_mode(const std::optional<std::string>& mode) {
    if (!mode) return;
    const Setting modes = setting_at(VexmoroAPI::get_mode_editor(), "modes");
    if (modes.as_map().contains(*mode)) return;
    std::string names;
    for (const auto& [name, events] : modes.as_map()) names += (names.empty() ? "" : ", ") + printable_text(name);
    throw UsageError("unknown mode " + quoted_argument(*mode) + "\nThe modes are: " + names + " (" + kProgramName +
                     " --list-modes says what each does).");
}

// The video plays as the configured camera, before the camera first opens (when the package loads).
void play_video(const CommandLine& line) {
    if (!line.video) return;
    const auto camera_nr = static_cast<int>(Config::getinstance().get_data(kCameraPath).as_int());
    Camera::set_capture_factory(std::make_shared<VideoPlaybackFactory>(*line.video, camera_nr));
}

// A camera chosen on the command line is opened when the package loads. Like a camera chosen with
// the keys, it is kept for the next start only when it delivered; returns the one configured before.
std::optional<Value> choose_camera(const CommandLine& line) {
    if (!line.camera) return std::nullopt;
    ConfigEditor& config = Config::getinstance().get_editor();
    Value before = config.get_data(kCameraPath);
    config.update(kCameraPath, Value(*line.camera));
    return before;
}

void keep_camera_if_it_delivered(const std::optional<Value>& before) {
    if (before && Camera::getinstance().state().error_at_startup)
        Config::getinstance().get_editor().update(kCameraPath, *before);
}

// ---- Start ------------------------------------------------------------------------------------------

bool stored_mode(const std::string& mode) { return ModeTraits::of(mode).stored; }

void store_start_mode(const Value& mode) {
    ModeEditor& modes = VexmoroAPI::get_mode_editor();
    if (modes.get_data("current_mode") == mode) return;
    modes.update("current_mode", mode);
    modes.save();
}

// After a start that did not begin in the chosen mode; a failure here must not hide the start's own.
void put_back_start_mode(const Value& mode) {
    try {
        store_start_mode(mode);
    } catch (const std::exception& e) {
        std::cerr << "The mode to start in could not be put back to " << mode.repr() << ": " << e.what() << std::endl;
    }
}

// Stores the mode to start in; false, with the class's document as it was, when the file cannot be
// written.
bool stored_start_mode(const Value& mode) {
    ModeEditor& modes = VexmoroAPI::get_mode_editor();
    const Value before = modes.get_data("current_mode");
    try {
        store_start_mode(mode);
        return true;
    } catch (const OSError&) {
        modes.update("current_mode", before);
        return false;
    }
}

// Starts in the chosen mode, stored as a mode change stores it: a mode whose name holds "idle" is
// switched to before the first frame and not stored; any other is stored and started in, unless it
// cannot be used here (the mode controller then starts in the one after it, and the earlier mode
// stays stored) or runs without a module here (it is used, and the earlier mode stays stored). A mode file that cannot be written does not keep the program from using the mode:
// it is switched to before the first frame, and the mode controller says why it is not stored.
void start_in_mode(const std::optional<std::string>& mode) {
    if (!mode) {
        VexmoroAPI::start();
        return;
    }
    const Value before = VexmoroAPI::get_mode_editor().get_data("current_mode");
    if (!stored_mode(*mode) || !stored_start_mode(Value(*mode))) {
        VexmoroAPI::start();
        VexmoroAPI::change_mode(Value(*mode));
    } else {
        bool started_in_it = false;
        try {
            VexmoroAPI::start();
            auto controller = VexmoroAPI::mode_controller();
            started_in_it = controller && controller->current_mode() == *mode;
            if (started_in_it && !controller->modules_missing().empty()) {
                ModeController::say_not_stored(*mode, controller->modules_missing());
                started_in_it = false;
            }
        } catch (...) {
            put_back_start_mode(before);
            throw;
        }
        if (!started_in_it) put_back_start_mode(before);
    }
}

// The start-up block: start, run frame after frame until the system stops (Esc or the window
// closed, or a stop signal between two frames), then "VX Stopped". A failure stops everything and
// ends the program with it.
int run_system(const std::optional<std::string>& mode) {
    stop_signals::defer(true);
    try {
        start_in_mode(mode);
        while (VexmoroAPI::get_state()) {
            if (stop_signals::pending()) {
                // The terminal or the reader of a pipe may go with the signal: writing to them must
                // not end the process before the stop is done.
                std::signal(SIGPIPE, SIG_IGN);
                VexmoroAPI::_stop();
                break;
            }
            VexmoroAPI::run();
        }
        std::cout << "VX Stopped" << std::endl;
    } catch (const std::exception& e) {
        try {
            VexmoroAPI::_stop();
        } catch (const std::exception& during_stop) {
            fail_with(e);
            return fail_with(during_stop);
        }
        std::cout << "VX Exception Stopped" << std::endl;
        return fail_with(e);
    }
    return 0;
}

int start(const CommandLine& line) {
    std::optional<Value> camera_before;
    std::unique_ptr<platform::DataFolderLock> lock;
    try {
        lock = open_data_folder(line);
        if (!lock) return 1;
        check_mode(line.mode);
        play_video(line);
        camera_before = choose_camera(line);
        load_package();
        keep_camera_if_it_delivered(camera_before);
    } catch (const std::exception& e) {
        return report_failure(e);
    }
    if (line.hidden) VexmoroAPI::hide_view();
    return run_system(line.mode);
}

int list_modes(const CommandLine& line) {
    try {
        choose_data_folder(line);
        ModeEditor& editor = VexmoroAPI::get_mode_editor();
        const Setting modes = setting_at(editor, "modes");
        const Setting labels = setting_at(editor, "mode_labels");
        std::size_t width = 0;
        for (const auto& [name, events] : modes.as_map()) width = std::max(width, printable_text(name).size());
        for (const auto& [name, events] : modes.as_map()) {
            const Value* label = labels.as_map().find(name);
            const std::string shown = printable_text(name);
            std::cout << shown << std::string(width + 2 - shown.size(), ' ')
                      << printable_text(label ? text_of(*label) : name) << '\n';
        }
        std::cout << std::flush;
    } catch (const std::exception& e) {
        return report_failure(e);
    }
    return 0;
}

// ---- Calibrate --------------------------------------------------------------------------------------

// The chosen camera (--camera) is stored only with a calibration's result, which it delivered.
int calibrate(const CommandLine& line) {
    const bool eye = line.calibrate == "eye";
    std::optional<Value> camera_before;
    std::unique_ptr<platform::DataFolderLock> lock;
    try {
        lock = open_data_folder(line);
        if (!lock) return 1;
        check_calibration_can_run(line);
        play_video(line);
        // The camera opens as the package loads: the one the calibration reads.
        camera_before = choose_camera(line);
        load_package();
    } catch (const std::exception& e) {
        return report_failure(e);
    }
    try {
        Camera& camera = Camera::getinstance();
        ConfigEditor& config = Config::getinstance().get_editor();
        if (!eye) {
            // A webcam streams to one reader: the body and hand calibrations open it themselves.
            // Closing saves the configuration, which takes the chosen camera only with a result.
            if (camera_before) config.update(kCameraPath, *camera_before);
            camera.close();
            choose_camera(line);
        }
        const CalibrationReport report(line.calibrate);
        CalibrationResult result;
        try {
            result = carry_out_calibration(line, camera);
        } catch (const std::exception& e) {
            fail_with(e);
            return report.kept();
        }
        return report.of(result);
    } catch (const std::exception& e) {
        return fail_with(e);
    }
}

// ---- Record a gesture ----------------------------------------------------------------------------

Value parameter_map(const GestureRecording& g) {
    return Value::map({
        {"file_path", Value(g.video)},
        {"name", Value(g.name)},
        {"tag", Value(g.phrase)},
        {"hand", Value(g.hand)},
        {"event_type", Value(g.event_type)},
        {"event", Value(g.action)},
        {"focus", Value(g.focus)},
        {"angle", Value(g.angle_changes ? "True" : "False")},
    });
}

// What was recorded, read back from the data files' editors. `phrase_shared`: gestures recorded
// before start with the same phrase.
void describe_recording(const GestureRecording& g, bool phrase_shared) {
    const Value args = VexmoroAPI::get_events_editor().get_data(g.name + "/args");
    std::cout << "Gesture \"" << printable_text(g.name) << "\": "
              << (g.hand == "Both" ? "both hands" : "the " + printable_text(g.hand) + " hand") << ", the path of "
              << printable_text(g.focus) << " over " << args["frame_count"].repr() << " frames at "
              << args["fps"].repr() << " frames per second, action " << printable_text(g.action) << '\n';
    const std::vector<std::string> hands =
        g.hand == "Both" ? std::vector<std::string>{"Left", "Right"} : std::vector<std::string>{g.hand};
    // The class's gestures editor gives the file's own values, as it was made to; the recorder
    // leaves it giving primitive sets.
    GestureEditor& gestures = VexmoroAPI::get_gestures_editor();
    gestures.set_as_primitives(false);
    for (const std::string& hand : hands) {
        const std::string gesture = hands.size() == 1 ? g.name : g.name + "_" + hand;
        std::string held;
        for (const auto& [primitive, state] : gestures.get_data("hand/" + gesture).as_map())
            held += (held.empty() ? "" : ", ") + primitive + (state.truthy() ? " True" : " False");
        std::cout << "Held by the " << hand << " hand throughout: " << held << '\n';
    }
    if (phrase_shared) std::cout << "The phrase \"" << printable_text(g.phrase) << "\" also starts the gestures recorded with it before\n";
    std::cout << "Say \"" << printable_text(g.phrase) << "\", then make the gesture. It is in the modes customize and "
              << "customize_gesture_calibration: " << kProgramName << " --mode customize" << std::endl;
}

constexpr double kCountdownSeconds = 3;
constexpr double kDefaultRecordingSeconds = 3;

// The movement from the camera, into `clip`; false when it was cancelled (a stop signal, Esc).
bool record_from_camera(const CommandLine& line, const TemporaryVideo& clip) {
    CameraClipRequest request;
    request.camera_nr = *line.camera;
    request.size = configured_camera_size();
    request.countdown_s = kCountdownSeconds;
    request.length_s = line.gesture.seconds.value_or(kDefaultRecordingSeconds);
    // Without a display the window shows nothing and reads no key.
    const std::unique_ptr<PreviewWindow> window = make_highgui_window();
    return record_camera_clip(*Camera::capture_factory(), request, clip, window.get(),
                              [] { return stop_signals::pending() != 0; }, std::cout);
}

int record_gesture(const CommandLine& line) {
    std::unique_ptr<platform::DataFolderLock> lock;
    try {
        lock = open_data_folder(line);
        if (!lock) return 1;
        // A recording writes several files: a signal lets it finish them, then ends the program.
        // From the camera, a signal before the files are written cancels the recording.
        stop_signals::defer(true);
        GestureRecording gesture = line.gesture;
        std::optional<TemporaryVideo> clip;
        if (line.camera) {
            clip.emplace();
            if (!record_from_camera(line, *clip)) {
                std::cerr << kProgramName << ": the recording was cancelled; nothing was recorded" << std::endl;
                return 1;
            }
            // Recorded exactly as a video file given on the command line would be.
            gesture.video = clip->path();
        }
        const std::string result = text_of(VexmoroAPI::record_gesture(parameter_map(gesture)));
        // The recorder names the phrase's speech event when an earlier recording made it: that is
        // no news of this one, which was created all the same.
        const bool phrase_shared = result.ends_with(" has existed");
        std::cout << (phrase_shared ? "Customize Gesture created" : result) << '\n';
        describe_recording(gesture, phrase_shared);
    } catch (const std::exception& e) {
        return report_failure(e);
    }
    return 0;
}

}  // namespace

int run_command_line(const std::vector<std::string>& arguments) {
    CommandLine line;
    try {
        line = parse_command_line(arguments);
    } catch (const UsageError& e) {
        return report_failure(e);
    }
    switch (line.command) {
        case CommandLine::Command::help: std::cout << help_text() << std::flush; return 0;
        case CommandLine::Command::version: std::cout << version_text() << std::flush; return 0;
        case CommandLine::Command::list_modes: return list_modes(line);
        case CommandLine::Command::calibrate: return calibrate(line);
        case CommandLine::Command::record_gesture: return record_gesture(line);
        case CommandLine::Command::start: break;
    }
    return start(line);
}

}  // namespace vexmoro
