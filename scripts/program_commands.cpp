#include "program_commands.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

#include "command_line.hpp"
#include "command_preamble.hpp"
#include "common/errors.hpp"
#include "core/mode_traits.hpp"
#include "eye_module/eye_calibration.hpp"
#include "eye_module/eye_landmark_detector.hpp"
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
    for (const auto& [name, events] : modes.as_map()) names += (names.empty() ? "" : ", ") + name;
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
        for (const auto& [name, events] : modes.as_map()) width = std::max(width, name.size());
        for (const auto& [name, events] : modes.as_map()) {
            const Value* label = labels.as_map().find(name);
            std::cout << name << std::string(width + 2 - name.size(), ' ') << (label ? text_of(*label) : name) << '\n';
        }
        std::cout << std::flush;
    } catch (const std::exception& e) {
        return report_failure(e);
    }
    return 0;
}

// ---- Calibrate --------------------------------------------------------------------------------------

// The calibration is carried out by the frame loop, on this thread, while its request waits on
// another, as a host's request would be.
void carry_out_calibration(const std::string& module, const Value& params) {
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::thread requester([&] {
        try {
            VexmoroAPI::calibrate_module(module, params);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    while (!done) {
        try {
            VexmoroAPI::run();
        } catch (...) {
            // The calibration's failure; the request gets it too.
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    requester.join();
    if (failure) std::rethrow_exception(failure);
}

// The four-direction calibration that the eye steering mode runs when it starts uncalibrated, on
// the frames of `camera`.
void calibrate_eye(Camera& camera) {
    ConfigEditor& config = Config::getinstance().get_editor();
    const char* const kSwitch = "handlers/eye_cal_switch/enable";
    const Value before = config.get_data(kSwitch);
    // The calibration turns the switch over: from "not calibrated" it ends "calibrated", so eye
    // steering takes the new limits without calibrating again.
    config.update(kSwitch, Value(false));
    try {
        HeadCalibrator(camera).calibrate(nullptr);
    } catch (...) {
        config.update(kSwitch, before);
        throw;
    }
}

// What a calibration stores in the configuration.
std::vector<std::string> calibrated_paths(const std::string& target) {
    if (target == "hand") return {"handlers/pen/min_depth", "handlers/pen/max_depth", "handlers/pen/depth_range"};
    if (target == "eye") return {"modules/eye/max_y", "modules/eye/max_x", "modules/eye/min_y", "modules/eye/min_x"};
    Config& config = Config::getinstance();
    const Setting known = config.get_data("body_gestures/extremity_triggers");
    std::vector<std::string> paths;
    for (const Setting& trigger : config.get_data("modules/body/calibrate_triggers/selected_triggers_to_calibrate").elements()) {
        const std::string& name = trigger.as_text();
        if (!known.contains(name)) {
            std::string names;
            for (const auto& [known_name, entry] : known.members()) names += (names.empty() ? "" : ", ") + known_name;
            trigger.refuse("the name of a trigger of body_gestures/extremity_triggers (" + names + ")");
        }
        paths.push_back("body_gestures/extremity_triggers/" + name + "/coordinates");
    }
    return paths;
}

// Which file a path names now: a save replaces the file, so a save shows even with the same text.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const std::string& path) {
    struct stat s {};
    if (::stat(path.c_str(), &s) != 0) return {};
    return {s.st_dev, s.st_ino, static_cast<int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec};
}

// Why the data file at `path` cannot be saved where it is now; none when it can. A save goes
// through links and replaces the file by a temporary made beside it, so the folder must take new
// files as well.
std::optional<std::string> why_unwritable(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path found = std::filesystem::canonical(path, ec);
    const std::string file = ec ? path : found.string();
    struct stat s {};
    if (::stat(file.c_str(), &s) == 0) {
        if (!S_ISREG(s.st_mode)) return "Cannot write " + path + ": not a regular file";
        // As a save, never over a file that grants nobody write permission, not even as root.
        if ((s.st_mode & 0222) == 0) return "Cannot write " + path + ": " + std::strerror(EACCES);
        if (::access(file.c_str(), W_OK) != 0) return "Cannot write " + path + ": " + std::strerror(errno);
    }
    const std::string folder = std::filesystem::path(file).parent_path().string();
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
        return "Cannot write " + path + ": " + std::strerror(errno);
    return std::nullopt;
}

// The camera the calibration reads: the one chosen on the command line, else the configured one.
int calibration_camera(const CommandLine& line) {
    if (line.camera) return *line.camera;
    return static_cast<int>(Config::getinstance().get_data(kCameraPath).as_int());
}

bool gives_picture(int camera_nr) {
    const std::unique_ptr<CaptureDevice> device = Camera::capture_factory()->open(camera_nr);
    cv::Mat frame;
    const bool delivered = device->isOpened() && device->read(frame) && !frame.empty();
    device->release();
    return delivered;
}

// What would stop the calibration before it could store its result is found before the person
// takes the first pose: a configuration that cannot be saved, missing eye networks, a camera
// without a picture.
void check_calibration_can_run(const CommandLine& line) {
    if (auto why = why_unwritable(Config::getinstance().get_editor().get_path())) {
        throw OSError(*why + "; the calibration did not start, as it could not store its result (make the file "
                             "writable, or choose another data folder with --data)");
    }
    calibrated_paths(line.calibrate);  // a selection of triggers that cannot be calibrated is named

    if (line.calibrate == "eye") {
        const std::vector<std::string> missing = missing_eye_network_files();
        if (!missing.empty()) {
            std::string message = "The eye calibration needs these network files, which are missing:";
            for (const auto& file : missing) message += "\n  " + file;
            throw FileNotFoundError(message + "\nGet them as the README's \"Eye networks\" says and put them "
                                              "there, then calibrate again; nothing was calibrated");
        }
    }
    if (line.video) return;  // already checked: it plays
    const int camera_nr = calibration_camera(line);
    if (!gives_picture(camera_nr)) {
        throw RuntimeError("camera " + std::to_string(camera_nr) + " gives no picture: connect it or choose another "
                           "(--camera N), or calibrate from a video file (--video FILE)");
    }
}

// The calibrated values, each marked when it is what it was before.
void report_values(const std::string& heading, const std::vector<std::string>& paths,
                   const std::vector<std::string>& values_before) {
    std::cout << heading << '\n';
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string value = Config::getinstance().get_data(paths[i]).repr();
        std::cout << "  " << paths[i] << ": " << value << (value == values_before[i] ? " (unchanged)" : "") << '\n';
    }
    std::cout << std::flush;
}

bool every_value_unchanged(const std::vector<std::string>& paths, const std::vector<std::string>& values_before) {
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (Config::getinstance().get_data(paths[i]).repr() != values_before[i]) return false;
    return true;
}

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
        const std::string config_file = config.get_path();
        const FileStamp before = stamp_of(config_file);
        const std::vector<std::string> paths = calibrated_paths(line.calibrate);
        std::vector<std::string> values_before;
        for (const std::string& path : paths) values_before.push_back(Config::getinstance().get_data(path).repr());
        try {
            if (eye) {
                calibrate_eye(camera);
                camera.close();  // saves the configuration, which the calibration changed
            } else {
                carry_out_calibration(line.calibrate, line.calibrate == "hand" ? Value("depth") : Value());
            }
        } catch (const std::exception& e) {
            fail_with(e);
            report_values("Kept in " + config_file + ":", paths, values_before);
            return 1;
        }
        if (stamp_of(config_file) == before) {
            std::cerr << kProgramName << ": nothing was stored: the calibration did not finish" << std::endl;
            report_values("Kept in " + config_file + ":", paths, values_before);
            return 1;
        }
        if (every_value_unchanged(paths, values_before)) {
            // Saved, but it measured nothing: the user was out of sight throughout.
            std::cerr << kProgramName << ": nothing was measured: every value is as it was (was the person in the "
                      << "camera's view?)" << std::endl;
            report_values("Kept in " + config_file + ":", paths, values_before);
            return 1;
        }
        // A calibration that lost sight of the user keeps some values as they were.
        report_values("Stored in " + config_file + ":", paths, values_before);
    } catch (const std::exception& e) {
        return fail_with(e);
    }
    return 0;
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
    std::cout << "Gesture \"" << g.name << "\": " << (g.hand == "Both" ? "both hands" : "the " + g.hand + " hand")
              << ", the path of " << g.focus << " over " << args["frame_count"].repr() << " frames at "
              << args["fps"].repr() << " frames per second, action " << g.action << '\n';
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
    if (phrase_shared) std::cout << "The phrase \"" << g.phrase << "\" also starts the gestures recorded with it before\n";
    std::cout << "Say \"" << g.phrase << "\", then make the gesture. It is in the modes customize and "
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
