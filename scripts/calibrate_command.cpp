#include "calibrate_command.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <optional>
#include <thread>

#include "command_line.hpp"
#include "common/errors.hpp"
#include "common/formatting.hpp"
#include "eye_module/eye_calibration.hpp"
#include "eye_module/eye_landmark_detector.hpp"
#include "tools/camera.hpp"
#include "tools/config.hpp"
#include "tools/setting.hpp"
#include "vexmoro_api.hpp"

namespace vexmoro {

namespace {

// How long the frame loop waits between two frames while the system is stopped.
constexpr auto kFramePause = std::chrono::milliseconds(10);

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

// Why the data file at `path` cannot be saved where it is now; none when it can. A save goes
// through links and replaces the file by a temporary made beside it, so the folder must take new
// files as well.
std::optional<std::string> why_unwritable(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path found = std::filesystem::canonical(path, ec);
    const std::string file = ec ? path : found.string();
    struct stat s {};
    if (::stat(file.c_str(), &s) == 0) {
        if (!S_ISREG(s.st_mode)) return "Cannot write " + printable_text(path) + ": not a regular file";
        // As a save, never over a file that grants nobody write permission, not even as root.
        if ((s.st_mode & 0222) == 0) return "Cannot write " + printable_text(path) + ": " + std::strerror(EACCES);
        if (::access(file.c_str(), W_OK) != 0) return "Cannot write " + printable_text(path) + ": " + std::strerror(errno);
    }
    const std::string folder = std::filesystem::path(file).parent_path().string();
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
        return "Cannot write " + printable_text(path) + ": " + std::strerror(errno);
    return std::nullopt;
}

// The camera the calibration reads: the one chosen on the command line, else the configured one.
int calibration_camera(const CommandLine& line) {
    if (line.camera) return *line.camera;
    return static_cast<int>(Config::getinstance().get_data("general/camera/camera_nr").as_int());
}

bool gives_picture(int camera_nr) {
    const std::unique_ptr<CaptureDevice> device = Camera::capture_factory()->open(camera_nr);
    cv::Mat frame;
    const bool delivered = device->isOpened() && device->read(frame) && !frame.empty();
    device->release();
    return delivered;
}

// The four-direction calibration that the eye steering mode runs when it starts uncalibrated, on
// the frames of `camera`, which closes afterwards and saves the configuration with the result.
CalibrationResult calibrate_eye(Camera& camera) {
    ConfigEditor& config = Config::getinstance().get_editor();
    const char* const kSwitch = "handlers/eye_cal_switch/enable";
    const Value before = config.get_data(kSwitch);
    // The calibration turns the switch over: from "not calibrated" it ends "calibrated", so eye
    // steering takes the new limits without calibrating again.
    config.update(kSwitch, Value(false));
    CalibrationResult result;
    try {
        result = HeadCalibrator(camera).calibrate(nullptr);
    } catch (...) {
        config.update(kSwitch, before);
        throw;
    }
    camera.close();
    result.stored = true;
    return result;
}

// The calibration is carried out by the frame loop, on this thread, while its request waits on
// another, as a host's request would be.
CalibrationResult request_from_frame_loop(const std::string& module, const Value& params) {
    std::packaged_task<CalibrationResult()> request([&] { return VexmoroAPI::calibrate_module(module, params); });
    std::future<CalibrationResult> carried_out = request.get_future();
    std::thread requester(std::move(request));
    while (carried_out.wait_for(kFramePause) != std::future_status::ready) {
        try {
            VexmoroAPI::run();
        } catch (...) {
            // The calibration's failure; the request gets it too.
        }
    }
    requester.join();
    return carried_out.get();
}

}  // namespace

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
            for (const auto& file : missing) message += "\n  " + printable_text(file);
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

CalibrationResult carry_out_calibration(const CommandLine& line, Camera& camera) {
    if (line.calibrate == "eye") return calibrate_eye(camera);
    return request_from_frame_loop(line.calibrate, line.calibrate == "hand" ? Value("depth") : Value());
}

CalibrationReport::CalibrationReport(const std::string& target)
    : file_(Config::getinstance().get_editor().get_path()), paths_(calibrated_paths(target)) {
    for (const std::string& path : paths_) before_.push_back(Config::getinstance().get_data(path).repr());
}

void CalibrationReport::list(const std::string& heading, const CalibrationResult* result) const {
    std::cout << heading << " " << printable_text(file_) << ":\n";
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        const Value* measured = result ? result->value_of(paths_[i]) : nullptr;
        std::cout << "  " << paths_[i] << ": " << (measured ? measured->repr() : before_[i] + " (unchanged)") << '\n';
    }
    std::cout << std::flush;
}

int CalibrationReport::kept() const {
    list("Kept in", nullptr);
    return 1;
}

int CalibrationReport::of(const CalibrationResult& result) const {
    if (!result.stored) {
        std::cerr << kProgramName << ": nothing was stored: the calibration did not finish" << std::endl;
        return kept();
    }
    if (result.measured.empty()) {
        // Saved, but it measured nothing: the user was out of sight throughout.
        std::cerr << kProgramName << ": nothing was measured: every value is as it was (was the person in the "
                  << "camera's view?)" << std::endl;
        return kept();
    }
    // A calibration that lost sight of the user keeps some values as they were.
    list("Stored in", &result);
    return 0;
}

}  // namespace vexmoro
