/*
 * Walks the user through timed stages in front of the camera and turns where a wrist, ankle or
 * head was into stored trigger coordinates. set_selected_triggers comes first, as it fills the two
 * lists that the stages index. calibrate then runs a countdown per stage, which only shows the
 * picture and follows the head. After each countdown, _end_of_stage tracks one fresh frame and
 * places the trigger's point in _coordinates_dict. _update_config writes those points to the
 * configuration once the stages are over, including when they ended early.
 */
#include "body_module/calibrate_triggers.hpp"

#include <cctype>
#include <cmath>
#include <iostream>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {

// The countdown shows 0 as well and ends at -1, so a start of 3 gives the steps 3, 2, 1 and 0.
constexpr int kCountdownStart = 3;
constexpr int kCountdownWaitMs = 125;
constexpr int kLongWaitMs = 2000;
constexpr int kCircleRadius = 30;
constexpr int kThickness = 3;
// Colours are in OpenCV's blue, green, red order, so full green and red make yellow.
const cv::Scalar kYellow(0, 255, 255);
const cv::Scalar kBlue(255, 0, 0);
const cv::Scalar kRed(0, 0, 255);
const char* const kHead = "Head";

// Display names and pose tracker indexes of the extremities; left and right are crossed against
// the tracker's names because the frame is mirrored, as in the body landmark detector.
const std::vector<std::pair<std::string, int>>& limb_landmarks() {
    // The display names must match the texts in _landmark_name_dict letter for letter: _track
    // files the points under these, and the stages look them up with the others through at().
    static const std::vector<std::pair<std::string, int>> table = {
        {"Right Wrist", 15}, {"Left Wrist", 16}, {"Right Ankle", 27}, {"Left Ankle", 28}, {kHead, 0}};
    return table;
}

// Cuts towards zero instead of rounding: 211.9 becomes 211.
PixelPoint truncated(const cv::Point2d& p) {
    return {static_cast<int64_t>(std::trunc(p.x)), static_cast<int64_t>(std::trunc(p.y))};
}

void put(cv::Mat& image, const std::string& text, cv::Point origin, double scale, const cv::Scalar& colour) {
    cv::putText(image, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, colour, kThickness, cv::LINE_AA);
}

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

PoseOptions tracker_options() {
    PoseOptions options;
    options.min_detection_confidence = 0.6;
    options.min_tracking_confidence = 0.6;
    return options;
}

}  // namespace

ExtremityTriggerCalibration::ExtremityTriggerCalibration(std::shared_ptr<CaptureFactory> factory,
                                                         std::unique_ptr<PreviewWindow> window)
    : _window(std::move(window)), _pose(tracker_options()) {
    _camera_nr = Config::getinstance().get_data("general/camera/camera_nr").as_int();
    _cap = factory->open(static_cast<int>(_camera_nr));
    // The size is a request that a camera may not honour. _track scales by the frame's own size,
    // so the points do not depend on it.
    _cap->set(cv::CAP_PROP_FRAME_WIDTH, 640);
    _cap->set(cv::CAP_PROP_FRAME_HEIGHT, 480);
}

ExtremityTriggerCalibration::~ExtremityTriggerCalibration() {
    // _cap is released but not reset elsewhere, so this may be a second release after calibrate or
    // _close.
    if (_cap) _cap->release();
}

const std::map<std::string, std::string>& ExtremityTriggerCalibration::_landmark_name_dict() const {
    static const std::map<std::string, std::string> names = {
        {"left_wrist_extremity", "Left Wrist"},   {"right_wrist_extremity", "Right Wrist"},
        {"left_ankle_extremity", "Left Ankle"},   {"right_ankle_extremity", "Right Ankle"},
        {"nose_extremity", kHead}};
    return names;
}

void ExtremityTriggerCalibration::set_selected_triggers(const Value& trigger_list) {
    // Built aside and moved in at the end, so a KeyError halfway through the list leaves the
    // previous selection as it was.
    std::vector<std::pair<std::string, std::string>> selected;
    for (const Value& item : trigger_list.as_list()) {
        const std::string name = item.as_text();
        const std::string landmark =
            Config::getinstance().get_data("body_gestures/extremity_triggers/" + name + "/landmark").as_text();
        auto display = _landmark_name_dict().find(landmark);
        if (display == _landmark_name_dict().end()) throw KeyError(Value(landmark).repr());
        bool known = false;
        for (const auto& entry : selected) known = known || entry.first == name;
        if (!known) selected.emplace_back(name, display->second);
    }
    // From here both lists share one order: trigger stage k belongs to entry k - 1 of each.
    _selected_extremity_triggers_dict = std::move(selected);
    _extremity_trigger_names.clear();
    _head_extremity_count = 0;
    for (const auto& [name, display] : _selected_extremity_triggers_dict) {
        _extremity_trigger_names.push_back(name);
        if (display == kHead) ++_head_extremity_count;
    }
}

std::optional<cv::Mat> ExtremityTriggerCalibration::_read_frame() {
    if (!_cap) return std::nullopt;
    cv::Mat frame;
    if (!_cap->isOpened() || !_cap->read(frame) || frame.empty()) return std::nullopt;
    // Stays set once a single frame has arrived. calibrate uses it to tell a camera that failed
    // later, where results are stored, from one that gave nothing.
    _frame_delivered = true;
    return mirror(frame);
}

std::optional<ExtremityLandmarks> ExtremityTriggerCalibration::_track(const cv::Mat& frame) {
    // The tracker reads red-green-blue images, and only frames without our drawings on them.
    cv::Mat rgb;
    cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
    const PoseResult result = _pose.process(rgb);
    if (!result.pose_landmarks) return std::nullopt;
    ExtremityLandmarks landmarks;
    for (const auto& [display, index] : limb_landmarks()) {
        const landmarks::NormalizedLandmark& l = (*result.pose_landmarks)[static_cast<std::size_t>(index)];
        // The tracker gives fractions of the image: x = 0.5 in a frame 640 wide is pixel 320. The
        // points refer to the mirrored frame.
        landmarks[display] = {l.x * frame.cols, l.y * frame.rows};
    }
    return landmarks;
}

// Keeps the head position farthest from the idle one over all the frames it is given. It needs the
// idle stage's measurement; without it nothing is compared, and (0, 0) is returned if no point is
// held.
PixelPoint ExtremityTriggerCalibration::_find_extremity_head(const cv::Mat& image) {
    const std::optional<ExtremityLandmarks> landmarks = _track(image);
    if (landmarks && _idle_head_coordinates && _max_changed_coordinate) {
        const cv::Point2d p = landmarks->at(kHead);
        const cv::Point2d& idle = *_idle_head_coordinates;
        const cv::Point2d farthest(static_cast<double>(_max_changed_coordinate->first),
                                   static_cast<double>(_max_changed_coordinate->second));
        // With the idle head at (320, 100) and the farthest so far at (320, 60), the distance to
        // beat is 40. A head at (350, 60) is 50 away and replaces it.
        if (cv::norm(p - idle) > cv::norm(farthest - idle)) _max_changed_coordinate = truncated(p);
    }
    return _max_changed_coordinate.value_or(PixelPoint{0, 0});
}

void ExtremityTriggerCalibration::_place(const std::string& trigger, PixelPoint point) {
    // A trigger placed again gets the new point but keeps its position in the list.
    for (auto& entry : _coordinates_dict) {
        if (entry.first == trigger) {
            entry.second = point;
            return;
        }
    }
    _coordinates_dict.emplace_back(trigger, point);
}

void ExtremityTriggerCalibration::_find_extremity_limb(const ExtremityLandmarks& extremity_landmarks,
                                                       std::size_t stage) {
    // Stages count from 1. Both at() calls throw for stage 0, whose index wraps round, and for a
    // stage past the last trigger.
    const std::string& name = _extremity_trigger_names.at(stage - 1);
    const std::string& display = _selected_extremity_triggers_dict.at(stage - 1).second;
    _place(name, truncated(extremity_landmarks.at(display)));
}

void ExtremityTriggerCalibration::_draw_circles(cv::Mat& image) const {
    for (const auto& [name, point] : _coordinates_dict)
        cv::circle(image, cv::Point(static_cast<int>(point.first), static_cast<int>(point.second)), kCircleRadius,
                   kRed, -1);
}

// trigger_stage is read in the trigger stage alone; the other two pass 0, which has no entry.
void ExtremityTriggerCalibration::_draw_stage_texts(cv::Mat& image, Stage stage, std::size_t trigger_stage) const {
    if (stage == Stage::get_ready) {
        put(image, "Get ready.", {25, 40}, 1.5, kYellow);
    } else if (stage == Stage::idle) {
        put(image, "Stay idle.", {25, 40}, 1.5, kYellow);
    } else {
        const auto& [name, display] = _selected_extremity_triggers_dict.at(trigger_stage - 1);
        if (display == kHead) {
            put(image, "Head extremity: " + name, {25, 25}, 1, kYellow);
            put(image, "Jump or move your head.", {25, 60}, 1, kYellow);
        } else {
            put(image, "Extremity: " + name, {25, 25}, 1, kYellow);
            put(image, "Move your: " + lower(display), {25, 60}, 1, kYellow);
        }
    }
}

bool ExtremityTriggerCalibration::_countdown(Stage stage, std::size_t trigger_stage) {
    // The stage test must come first: it keeps at() from being called with the wrapped index of
    // trigger stage 0.
    const bool head_stage =
        stage == Stage::trigger && _selected_extremity_triggers_dict.at(trigger_stage - 1).second == kHead;
    while (_countdown_value >= 0) {
        std::optional<cv::Mat> frame = _read_frame();
        if (!frame) {
            std::cout << "Cannot grab frame, camera may not be functioning." << std::endl;
            return false;
        }
        // Must run before the drawing below, because the tracker needs a clean image. Limbs are
        // not tracked here, as only their place at the end of the stage counts.
        if (head_stage) _find_extremity_head(*frame);
        _draw_circles(*frame);
        _draw_stage_texts(*frame, stage, trigger_stage);
        put(*frame, std::to_string(_countdown_value), {270, 270}, 6, kYellow);
        _window->show(kWindowName, *frame);
        _window->wait_key(kCountdownWaitMs);
        const double now = perf_counter();
        // The next step is timed from this moment and not from the ideal second, so a slow frame
        // makes the countdown longer but never skips a number.
        if (now - _step_reference >= 1.0) {
            _step_reference = now;
            _countdown_value -= 1;
        }
        // Asked right after the wait, since another show could open the window anew. Releasing the
        // camera makes the next read fail, which ends the countdown.
        if (!_window->visible(kWindowName)) _close();
    }
    return true;
}

bool ExtremityTriggerCalibration::_end_of_stage(Stage stage, std::size_t trigger_stage) {
    // A new frame is read because those of the countdown carry circles and text.
    std::optional<cv::Mat> frame = _read_frame();
    if (!frame) return false;
    const std::optional<ExtremityLandmarks> landmarks = _track(*frame);
    // Without a person in view the whole calibration ends, even after the get-ready stage, where
    // nothing is measured.
    if (!landmarks) {
        put(*frame, "Landmark not detected.", {25, 25}, 0.8, kBlue);
        _window->show(kWindowName, *frame);
        _window->wait_key(kLongWaitMs);
        return false;
    }
    if (stage == Stage::idle && _head_extremity_count > 0) {
        _idle_head_coordinates = landmarks->at(kHead);
        // The farthest point starts at rest, so a movement in any direction can exceed it.
        _max_changed_coordinate = truncated(*_idle_head_coordinates);
    } else if (stage == Stage::trigger) {
        const std::string& name = _extremity_trigger_names.at(trigger_stage - 1);
        if (_selected_extremity_triggers_dict.at(trigger_stage - 1).second == kHead) {
            // The head trigger gets the peak of the movement seen during the countdown, not the
            // place of the head in this frame. This frame serves only when no idle position was
            // measured.
            _place(name, _max_changed_coordinate.value_or(truncated(landmarks->at(kHead))));
            // The next head trigger starts again from where the head rested.
            if (_idle_head_coordinates) _max_changed_coordinate = truncated(*_idle_head_coordinates);
        } else {
            _find_extremity_limb(*landmarks, trigger_stage);
        }
    }
    _draw_circles(*frame);
    _window->show(kWindowName, *frame);
    _window->wait_key(kLongWaitMs);
    return true;
}

CalibrationResult ExtremityTriggerCalibration::calibrate() {
    try {
        _countdown_value = kCountdownStart;
        _step_reference = perf_counter();
        // Two selected triggers give four stages: get ready, idle, trigger 1 and trigger 2.
        std::vector<std::pair<Stage, std::size_t>> stages = {{Stage::get_ready, 0}, {Stage::idle, 0}};
        for (std::size_t k = 1; k <= _extremity_trigger_names.size(); ++k) stages.emplace_back(Stage::trigger, k);
        for (const auto& [stage, k] : stages) {
            _countdown(stage, k);
            // Leaving the loop still leads to the saving below, so triggers placed before a failed
            // stage are kept. _end_of_stage alone decides this; the result of _countdown is not
            // used.
            if (!_end_of_stage(stage, k)) break;
            _countdown_value = kCountdownStart;
        }
        const bool delivered = _frame_delivered;
        CalibrationResult result;
        if (delivered) {
            result = _update_config();
        } else {
            std::cerr << "Calibration failed: camera " << _camera_nr << " delivered no image." << std::endl;
        }
        if (_cap) _cap->release();
        _show_end_screen(delivered);
        return result;
    } catch (...) {
        // The camera and the window are given up before the error travels on, so a failing
        // configuration does not leave them open.
        _close();
        throw;
    }
}

CalibrationResult ExtremityTriggerCalibration::_update_config() {
    ConfigEditor& editor = Config::getinstance().get_editor();
    auto path_of = [](const std::string& name) { return "body_gestures/extremity_triggers/" + name + "/coordinates"; };
    // Every path is checked before the first change, so a trigger without coordinates changes
    // nothing at all.
    for (const auto& [name, point] : _coordinates_dict) editor.get_data(path_of(name));
    CalibrationResult result;
    for (const auto& [name, point] : _coordinates_dict) {
        editor.update(path_of(name), Value::list({Value(point.first), Value(point.second)}));
        // Read back from the editor, so the result reports what it holds after the update.
        result.measured.emplace_back(path_of(name), editor.get_data(path_of(name)));
    }
    editor.save();
    result.stored = true;
    return result;
}

void ExtremityTriggerCalibration::_show_end_screen(bool delivered) {
    // A blank image of its own, as there may be no camera frame to draw on. It has one channel, so
    // only the first part of kBlue counts and the text appears white.
    cv::Mat screen = cv::Mat::zeros(480, 640, CV_8UC1);
    put(screen, delivered ? "Calibration ended." : "Calibration failed.", {25, 25}, 1, kBlue);
    put(screen, delivered ? "Window will now close." : "No image from the camera.", {25, 60}, 1, kBlue);
    _window->show(kWindowName, screen);
    _window->wait_key(kLongWaitMs);
    _window->destroy_all();
}

void ExtremityTriggerCalibration::_close() {
    if (_cap) _cap->release();
    _window->destroy_all();
}

}  // namespace vexmoro
