/*
 * Guides the user through looking up, right, down and left, and stores the mean gaze coordinate of
 * each direction as a limit in the configuration. calibrate first shows instructions through wait,
 * then pairs look, which draws the panel and beeps, with find_average_calibration, which measures.
 * Both loops read a frame, add its eye position to the shared queue in _measure and display it in
 * _show. Closing the window leaves by an exception from any of these loops.
 */
#include "eye_module/eye_calibration.hpp"

#include <chrono>
#include <iostream>

#include <opencv2/imgproc.hpp>

#include "common/estimate_checks.hpp"
#include "core/raw_data.hpp"
#include "eye_module/eye_landmark_detector.hpp"
#include "eye_module/eye_position.hpp"
#include "eye_module/eye_calculation.hpp"
#include "platform/platform.hpp"
#include "tools/camera.hpp"
#include "tools/config.hpp"
#include "tools/view.hpp"

namespace vexmoro {

namespace {

constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
const cv::Scalar kTitle(128, 0, 128);
const cv::Scalar kText(64, 224, 208);
// Also the upper limit of the averaging window: a num_to_denoise above 64 has no further effect.
constexpr std::size_t kKeptPositions = 64;

cv::Mat fresh_panel() { return cv::Mat(480, 640, CV_8UC3, cv::Scalar(0, 0, 0)); }

void text(cv::Mat& panel, const std::string& s, cv::Point at, double scale, const cv::Scalar& colour) {
    cv::putText(panel, s, at, kFont, scale, colour, 2, cv::LINE_AA);
}

double monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The eye position of a frame from a detector of the calibration's own, made at first use.
std::function<PositionPtr(const cv::Mat&)> own_detector() {
    // std::function needs a copyable callable and a unique_ptr is not one. The outer shared_ptr
    // solves this and lets all copies of the function use the same detector.
    auto detector = std::make_shared<std::unique_ptr<EyeLandmarkDetector>>();
    return [detector](const cv::Mat& frame) -> PositionPtr {
        if (!*detector) *detector = std::make_unique<EyeLandmarkDetector>();
        RawData raw;
        (*detector)->get_raw_data(raw, frame);
        return std::make_shared<EyePosition>(raw.get_data("eye"));
    };
}

}  // namespace

// The camera is captured by reference, so it must outlive the calibrator.
HeadCalibrator::HeadCalibrator(Camera& camera)
    : HeadCalibrator(Seams{[&camera] { return camera.read().frame; },
                           std::shared_ptr<PreviewWindow>(make_highgui_window()),
                           [](int f, int d) { platform::beeper().beep(f, d); }, monotonic_seconds, own_detector()}) {}

HeadCalibrator::HeadCalibrator(Seams seams) : _seams(std::move(seams)), _config(&Config::getinstance()) {}

CalibrationResult HeadCalibrator::calibrate(const GesturePtr&) {
    windowName = _config->get_data("general/view/window_name").as_text();
    _positions.clear();
    cv::Mat instructions = fresh_panel();
    active = wait(8, instructions);

    struct Phase {
        const char* direction;
        const char* axis;
        const char* key;
    };
    const Phase phases[4] = {{"UP", "y", "modules/eye/max_y"},
                             {"RIGHT", "x", "modules/eye/max_x"},
                             {"DOWN", "y", "modules/eye/min_y"},
                             {"LEFT", "x", "modules/eye/min_x"}};
    // Entry i belongs to phases[i], both while measuring and while storing.
    double means[4] = {};
    for (int i = 0; i < 4 && active; ++i) {
        const cv::Mat panel = look(fresh_panel(), phases[i].direction);
        std::tie(means[i], active) = find_average_calibration(phases[i].axis, panel, phases[i].direction);
    }

    // Editing starts only after the measuring loop. A failed or cancelled direction throws before
    // this point, so no limits from a partial run are written.
    ConfigEditor& editor = _config->get_editor();
    const bool calibrated = _config->get_data("handlers/eye_cal_switch/enable").truthy();
    editor.update("handlers/eye_cal_switch/enable", Value(calibrated ? "false" : "true"));
    CalibrationResult result;
    for (int i = 0; i < 4; ++i) {
        editor.update(phases[i].key, Value(means[i]));
        // The value is read back from the editor, so the result reports what the editor holds.
        result.measured.emplace_back(phases[i].key, editor.get_data(phases[i].key));
    }
    _seams.window->destroy_all();
    return result;
}

// Draws onto the caller's image, since a cv::Mat refers to shared pixels.
bool HeadCalibrator::wait(double sec, cv::Mat& black_image) {
    const double start = _seams.clock();
    double elapsed = 0;
    text(black_image, "EYE CALIBRATION PHASE", {60, 60}, 1.3, kTitle);
    text(black_image, "The next screen will show you calibration instructions.", {40, 100}, 0.6, kText);
    text(black_image, "You will need to look at the midpoint between center", {40, 140}, 0.6, kText);
    text(black_image, "and top, right, bottom and left edge of the screen. ", {40, 180}, 0.6, kText);
    text(black_image, "A beep will follow when to look the next direction.", {40, 220}, 0.6, kText);
    while (elapsed < sec) {
        elapsed = _seams.clock() - start;
        const cv::Mat frame = _seams.read_frame();
        // Measuring already starts here, so the calibration's own detector is created during the
        // instructions rather than inside a timed direction. The positions gathered now are
        // cleared before the first measurement.
        _measure(frame);
        _show(frame, black_image);
    }
    return true;
}

// Starts from a new panel and leaves the one passed in untouched, so texts of successive
// directions do not overlap. The returned panel appears only once the measuring loop shows it.
cv::Mat HeadCalibrator::look(const cv::Mat&, const std::string& direction) {
    cv::Mat panel = fresh_panel();
    text(panel, "EYE CALIBRATION PHASE", {60, 60}, 1.3, kTitle);
    text(panel, "LOOK " + direction, {250, 180}, 1, kText);
    text(panel, "Look at the midpoint between the", {30, 300}, 1, kText);
    text(panel, "center of the screen and", {30, 340}, 1, kText);
    const std::string edge = direction == "UP"     ? "the TOP edge"
                             : direction == "DOWN" ? "the BOTTOM edge"
                                                   : "the " + direction + " edge";
    text(panel, edge, {30, 380}, 1, kText);
    _seams.beep(frequency, duration);
    return panel;
}

// Collects one smoothed screen coordinate per frame for three seconds and returns their mean. UP
// and DOWN use y, LEFT and RIGHT use x, both as screen fractions.
std::pair<double, bool> HeadCalibrator::find_average_calibration(const std::string& axis, const cv::Mat& black_image,
                                                                 const std::string& direction) {
    std::vector<double> values;
    const double start = _seams.clock();
    double elapsed = _seams.clock() - start;
    // Positions of the frames before this measurement belong to another direction.
    _positions.clear();
    while (elapsed < 3) {
        const cv::Mat frame = _seams.read_frame();
        _measure(frame);
        _show(frame, black_image);
        const int64_t n = _config->get_data("modules/eye/num_to_denoise").as_int();
        // A setting of zero or less means all kept positions, and a larger one is cut to what is
        // there. With 10 configured and 4 kept, 4 are averaged, which keeps the iterator below
        // inside the queue.
        const std::size_t take = n <= 0 ? _positions.size() : std::min<std::size_t>(static_cast<std::size_t>(n), _positions.size());
        const std::vector<PositionPtr> newest(_positions.end() - static_cast<std::ptrdiff_t>(take), _positions.end());
        const auto [gaze, nose] = denoise_gaze(newest);
        // The first second adds no values, which leaves time to move the eyes after the beep. Its
        // positions still enter the queue and can be part of later averages.
        if (elapsed > 1 && !gaze.empty() && !nose.empty()) {
            const auto [x, y] = gaze_coordinates(*_config, gaze, nose);
            // A wild estimate would spoil the stored limit: it is left out of the mean.
            if (usable_point(x, y)) values.push_back(axis == "y" ? y : x);
        }
        elapsed = _seams.clock() - start;
    }
    // Without this test the mean would divide zero by zero and a NaN would be returned as the
    // limit.
    if (values.empty()) {
        throw RuntimeError("Eye calibration failed: no gaze was measured while looking " + direction +
                           "; keep the face in view of the camera and calibrate again.");
    }
    double sum = 0;
    for (const double v : values) sum += v;
    return {sum / static_cast<double>(values.size()), true};
}

// Never returns normally; the exception unwinds through _show and the running loop out of
// calibrate.
void HeadCalibrator::close() {
    _seams.window->destroy_all();
    std::cout << "Eye calibration cancelled: the window was closed." << std::endl;
    throw CalibrationCancelled();
}

// A missing frame or position adds nothing and leaves the earlier ones in the queue. Past the
// limit the oldest is dropped, so the newest are at the end, where the averaging takes them.
void HeadCalibrator::_measure(const cv::Mat& frame) {
    if (frame.empty()) return;
    PositionPtr position = _seams.eye_position(frame);
    if (!position) return;
    _positions.push_back(std::move(position));
    if (_positions.size() > kKeptPositions) _positions.pop_front();
}

void HeadCalibrator::_show(const cv::Mat& frame, const cv::Mat& panel) {
    cv::Mat shown;
    if (frame.empty()) {
        shown = panel;
    } else {
        // The panel is 480 rows; frames of another height are scaled to it.
        cv::Mat left = frame;
        if (frame.rows != panel.rows) {
            // hconcat needs equal row counts. A 1280 x 720 frame becomes 853 x 480, the width
            // rounded down by integer division, and the joined picture is 1493 wide.
            cv::resize(frame, left, cv::Size(frame.cols * panel.rows / frame.rows, panel.rows));
        }
        cv::hconcat(left, panel, shown);
    }
    _seams.window->show(windowName, shown);
    _seams.window->wait_key(125);
    // Tested after showing and waiting, because the window first has to exist and HighGUI handles
    // window events during the key wait.
    if (!_seams.window->visible(windowName)) close();
}

}  // namespace vexmoro
