/*
 * Measures a palm height at two hand positions and stores both, with their difference, as the pen
 * pressure range. calibrate() alternates _countdown(), which shows the prompt and ticks down, with
 * _capture(), which takes one frame and moves the run forward; the flags in Run tell both which
 * position is due. The positions go ready, min, max, because the range needs the two heights.
 * _end_sequence() writes the settings and frees the camera and window before calibrate() reports a
 * failure by throwing.
 */
#include "hand_module/calibrate_depth.hpp"

#include <cmath>
#include <iostream>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {

constexpr int kCountdownWaitMs = 125;
constexpr int kDisplayWaitMs = 2000;
// A position that no capture finds a hand in for this long is given up, and the run with it: a
// camera that shows no hand (pointed elsewhere, a video without one) must not keep it going.
constexpr double kGiveUpSeconds = 60;
const cv::Scalar kRed(0, 0, 255), kBlue(255, 0, 0);
constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;

HandsOptions calibration_options() {
    HandsOptions options;
    options.min_detection_confidence = 0.6;
    options.min_tracking_confidence = 0.6;
    options.max_num_hands = 2;
    return options;
}

std::unique_ptr<CaptureDevice> open_configured_camera(int camera_nr) {
    auto device = Camera::capture_factory()->open(camera_nr);
    device->set(cv::CAP_PROP_FRAME_WIDTH, 640);
    device->set(cv::CAP_PROP_FRAME_HEIGHT, 480);
    return device;
}

void put_text(cv::Mat& image, const std::string& text, cv::Point origin, double scale, const cv::Scalar& colour,
              int thickness) {
    cv::putText(image, text, origin, kFont, scale, colour, thickness, cv::LINE_AA);
}

}  // namespace

// State of a single calibrate() call, passed by reference so that a second call starts afresh. The
// current position is not stored but derived from the first two flags by phase().
struct DepthCalibration::Run {
    bool getReadyFlag = true;
    bool min_calibrated = false;
    bool max_calibrated = false;
    int TIMER = 3;
    double prev = 0;
    double phase_start = 0;  // when the current position was first asked for
    bool gave_up = false;
};

DepthCalibration::DepthCalibration() : DepthCalibration(nullptr, nullptr, nullptr) {}

DepthCalibration::DepthCalibration(std::unique_ptr<CaptureDevice> device, std::unique_ptr<PreviewWindow> win,
                                   std::unique_ptr<HandsSolution> tracker)
    : cap(std::move(device)), hands(std::move(tracker)), window(std::move(win)) {
    // Read even when a device was passed in, because the message for a failed read names this
    // number.
    camera_nr_ = static_cast<int>(Config::getinstance().get_data("general/camera/camera_nr").as_int());
    // Defaults are built here and not in the initializer list, so a supplied device, window or
    // tracker keeps its default from being created at all.
    if (!cap) cap = open_configured_camera(camera_nr_);
    if (!window) window = make_highgui_window();
    if (!hands) hands = std::make_unique<HandsSolution>(calibration_options());
    pressure_configurations_dict = {{"min_depth", std::nullopt}, {"max_depth", std::nullopt}, {"depth_range", std::nullopt}};
}

// Linear search that hands back a reference into the vector, so callers can assign through it;
// adding or removing entries would invalidate it. An unknown key throws instead of creating an
// entry.
std::optional<double>& DepthCalibration::_value(const std::string& key) {
    for (auto& [name, value] : pressure_configurations_dict)
        if (name == key) return value;
    throw KeyError(Value(key).repr());
}

// Straight-line distance: points (0.5, 0.8, 0) and (0.5, 0.4, 0) give 0.4.
double DepthCalibration::distance_xyz(const landmarks::NormalizedLandmark& point_0,
                                      const landmarks::NormalizedLandmark& point_1) {
    const double dx = point_0.x - point_1.x, dy = point_0.y - point_1.y, dz = point_0.z - point_1.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The result must hold at least one hand, which _capture() checks first. With several hands, the
// one at index 0 is measured.
double DepthCalibration::get_palm_height(const HandsResult& results) const {
    const auto& hand = results.multi_hand_landmarks.at(0);
    return distance_xyz(hand.at(9), hand.at(0));
}

// Both heights must already be set, since the optionals are dereferenced unchecked. Heights of
// 0.30 at min and 0.45 at max give a range of 0.15; swapped positions give -0.15, which
// calibrate() rejects.
void DepthCalibration::calculate_depth_range() {
    _value("depth_range") = *_value("max_depth") - *_value("min_depth");
}

CalibrationResult DepthCalibration::_update_config() {
    auto& editor = Config::getinstance().get_editor();
    CalibrationResult result;
    for (const auto& [name, value] : pressure_configurations_dict) {
        const std::string path = "handlers/pen/" + name;
        editor.update(path, value ? Value(*value) : Value());
        // Read back from the editor, so the result reports what the configuration holds after the
        // update.
        result.measured.emplace_back(path, editor.get_data(path));
    }
    editor.save();
    result.stored = true;
    return result;
}

// The device object is kept after its release, so the run can still call read() on it and end
// through the ordinary failure path.
void DepthCalibration::close() {
    if (cap) cap->release();
    window->destroy(windowName);
}

// getReadyFlag is tested first: until a hand has been seen once, neither height is due.
DepthCalibration::Phase DepthCalibration::phase(const Run& run) const {
    if (run.getReadyFlag) return Phase::ready;
    return run.min_calibrated ? Phase::max : Phase::min;
}

HandsResult DepthCalibration::_track(const cv::Mat& frame) {
    cv::Mat rgb;
    cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
    return hands->process(rgb);
}

void DepthCalibration::_show(const cv::Mat& frame, int wait_ms) {
    window->show(windowName, frame);
    window->keep_on_top(windowName);
    window->wait_key(wait_ms);  // a key only ends the wait early
    // A window the user closed ends the capture; the run goes on and its next read fails.
    if (!window->visible(windowName)) close();
}

const char* DepthCalibration::_prompt(const Run& run) const {
    switch (phase(run)) {
        case Phase::ready: return "Raise hand";
        case Phase::min: return "Place hand at min pressure position";
        case Phase::max: return "Place hand at max pressure position";
    }
    return "";
}

void DepthCalibration::_say(const std::string& line) const {
    if (!window->on_screen()) std::cout << line << std::endl;
}

// Shows 3, 2, 1 and 0, and leaves when the timer reaches -1. The first countdown takes about four
// seconds. Later ones start with a prev left from before the capture's two-second display, so 3
// normally lasts a single frame and the countdown takes about three seconds.
void DepthCalibration::_countdown(Run& run) {
    // The loop passes many frames per second of countdown; remembering the last number spoken
    // limits the console to one line per number, with the prompt on the first.
    int said = -1;
    while (run.TIMER >= 0) {
        cv::Mat frame;
        if (!cap->read(frame) || frame.empty()) {
            std::cout << "Cannot grab frame, camera may not be functioning." << std::endl;
            // Leaves just the countdown. The run itself ends when the read in _capture() fails as
            // well.
            return;
        }
        frame = mirror(frame);
        _track(frame);  // the tracker follows every frame, so the capture finds the hand at once
        if (phase(run) == Phase::ready) {
            put_text(frame, _prompt(run), {25, 40}, 1.5, kRed, 3);
        } else {
            put_text(frame, _prompt(run), {25, 40}, 0.8, kRed, 2);
        }
        if (run.TIMER != said) {
            _say(said < 0 ? std::string(_prompt(run)) + ": " + std::to_string(run.TIMER) : std::to_string(run.TIMER));
            said = run.TIMER;
        }
        put_text(frame, std::to_string(run.TIMER), {270, 270}, 6, kRed, 3);
        _show(frame, kCountdownWaitMs);
        const double now = perf_counter();
        if (now - run.prev >= 1) {
            run.prev = now;
            --run.TIMER;
        }
    }
}

// Tries once to complete the current position. Without a hand it still returns true and leaves the
// flags alone, so calibrate() repeats the countdown for the same position until the give-up time
// has passed.
bool DepthCalibration::_capture(Run& run) {
    cv::Mat frame;
    if (!cap->read(frame) || frame.empty()) {
        return false;
    }
    frame = mirror(frame);
    // Tracking comes before any text is drawn, so the tracker sees the bare picture.
    const HandsResult result = _track(frame);
    if (!result.multi_hand_landmarks.empty()) {
        // Restarts the give-up clock, so each position gets its own 60 seconds.
        run.phase_start = perf_counter();
        switch (phase(run)) {
            case Phase::ready: run.getReadyFlag = false; break;
            case Phase::min:
                _value("min_depth") = get_palm_height(result);
                run.min_calibrated = true;
                break;
            case Phase::max:
                _value("max_depth") = get_palm_height(result);
                run.max_calibrated = true;
                // Has to happen together with setting max_calibrated: _end_sequence() and
                // calibrate() dereference depth_range once that flag is true.
                calculate_depth_range();
                break;
        }
    } else {
        put_text(frame, "Hand not detected. Try Again", {25, 40}, 1, kBlue, 2);
        _say("Hand not detected. Try Again");
        _show(frame, kDisplayWaitMs);
    }
    _show(frame, kDisplayWaitMs);
    if (result.multi_hand_landmarks.empty() && perf_counter() - run.phase_start >= kGiveUpSeconds) {
        run.gave_up = true;
        return false;
    }
    return true;
}

CalibrationResult DepthCalibration::_end_sequence(const Run& run) {
    // The flag is tested first because depth_range is empty until the max position was captured.
    // This is the same condition under which calibrate() does not throw, so settings are written
    // exactly when the run succeeds.
    const bool usable = run.max_calibrated && *_value("depth_range") > 0;
    CalibrationResult result;
    if (usable) result = _update_config();
    if (cap) cap->release();
    // A single-channel image takes just the first component of a colour, so kBlue (255, 0, 0)
    // comes out white here.
    cv::Mat end = cv::Mat::zeros(480, 640, CV_8UC1);
    put_text(end, "Calibration ended.", {200, 200}, 1, kBlue, 3);
    put_text(end, "Window will now close.", {160, 250}, 1, kBlue, 3);
    window->show(windowName, end);
    _say("Calibration ended.");
    window->wait_key(kDisplayWaitMs);
    window->destroy(windowName);
    return result;
}

CalibrationResult DepthCalibration::calibrate() {
    Run run;
    run.prev = run.phase_start = perf_counter();
    if (!window->on_screen()) {
        std::cout << "There is no display for the window \"" << windowName << "\": its prompts come here instead"
                  << std::endl;
    }
    while (!run.max_calibrated) {
        _countdown(run);
        if (!_capture(run)) break;
        // The countdown left the timer at -1; without this reset the next position would be
        // captured with no countdown.
        run.TIMER = 3;
    }
    // Runs before the checks below, so the camera and window are released on the failing paths
    // too.
    CalibrationResult result = _end_sequence(run);
    // Tested before max_calibrated, which is also false after giving up; the other order would
    // blame the camera.
    if (run.gave_up) {
        throw RuntimeError("Depth calibration gave up: no hand was seen for " + std::to_string(static_cast<int>(kGiveUpSeconds)) +
                           " s (" + _prompt(run) + "); the pen pressure range was not changed");
    }
    if (!run.max_calibrated) {
        throw RuntimeError("Depth calibration failed: no frame from camera " + std::to_string(camera_nr_) +
                           "; the pen pressure range was not changed");
    }
    // Pressure grows as the hand nears the camera; a range of 0 or below would invert or divide by it.
    if (!(*_value("depth_range") > 0)) {
        throw RuntimeError("Depth calibration failed: the max-pressure position must be nearer the camera than the "
                           "min-pressure position; the pen pressure range was not changed");
    }
    return result;
}

}  // namespace vexmoro
