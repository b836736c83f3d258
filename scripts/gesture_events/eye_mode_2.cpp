#include "gesture_events/eye_mode_2.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/errors.hpp"
#include "common/estimate_checks.hpp"
#include "eye_module/eye_calibration.hpp"
#include "gesture_events/event_helpers.hpp"
#include "tools/camera.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {

// A calibration put in place of the real one (tests); empty: the real one.
EyeMode2Event::CalibrationRun& calibration_run() {
    static EyeMode2Event::CalibrationRun run;
    return run;
}

// The stored direction when none can be chosen: not empty, and none of the four names.
const char* const kNoDirection = "None";

}  // namespace

EyeMode2Event::EyeMode2Event(RunContext& context)
    : SimpleGestureEvent({"gaze_nose3d_gesture"}, {"move"}, {"eye"}), _context(context), _config(&Config::getinstance()) {
    _gestures = {{"eye", {{"gaze_nose3d_gesture", nullptr}}}};
}

bool EyeMode2Event::_check_state() {
    _state = _gestures["eye"]["gaze_nose3d_gesture"] != nullptr;
    return _state;
}

void EyeMode2Event::_read_settings() {
    // The switches and the box change while the system runs (by voice, by the calibration): they
    // are read again whenever the configuration changed, not at every frame.
    const uint64_t revision = _config->revision();
    if (_settings_revision == revision) return;
    _active = _config->get_data("handlers/eye_mode_switch/enable").truthy();
    _calibrated = _config->get_data("handlers/eye_cal_switch/enable").truthy();
    _go = _config->get_data("handlers/eye_go/enable").truthy();
    _cursor_speed = _config->get_data("modules/eye/Eye_mouse_speed").as_float();
    // The calibration stores the look towards the top as "max_y", but screen fractions grow
    // downward, so that is the smaller value: the box's top is the smaller of the two limits.
    const double y_up = _config->get_data("modules/eye/max_y").as_float();
    const double y_down = _config->get_data("modules/eye/min_y").as_float();
    ymin = std::min(y_up, y_down);
    ymax = std::max(y_up, y_down);
    xmax = _config->get_data("modules/eye/max_x").as_float();
    xmin = _config->get_data("modules/eye/min_x").as_float();
    _settings_revision = revision;
}

void EyeMode2Event::update() {
    _read_settings();
    const GesturePtr& gesture = _gestures["eye"]["gaze_nose3d_gesture"];
    if (!_calibrated) {
        _calibrate(gesture);
        return;
    }
    const int64_t n = _config->get_data("modules/eye/num_to_denoise").as_int();
    const auto [gaze, nose] = EyeTrackingEvent::_denoise(gesture->get_last_n_positions(n));
    if (gaze.empty() || nose.empty()) return;

    // The magnet direction lasts from frame to frame in the run context, which the eye-gaze
    // switches re-arm ("").
    if (_go) {
        direction = _context.gaze_direction();
        if (direction == "") {
            const auto [x, y] = _eye._get_coor(gaze, nose);
            // A wild estimate chooses no direction: the next frame chooses afresh.
            if (!usable_point(x, y)) return;
            direction = determine_direction(x, y, ymax, xmax, ymin, xmin);
            _context.set_gaze_direction(direction.value_or(kNoDirection));
        }
        move_magnet_mode(direction);
    } else if (_active) {
        // Grid mode re-arms it, so magnet mode, switched on later, chooses afresh.
        _context.set_gaze_direction("");
        const auto [x, y] = _eye._get_coor(gaze, nose);
        if (usable_point(x, y)) move_grid_mode(x, y, ymax, xmax, ymin, xmin);
    }
}

void EyeMode2Event::_calibrate(const GesturePtr& gesture) {
    if (calibration_run()) {
        calibration_run()(gesture);
        return;
    }
    Camera* camera = _context.camera();
    if (!camera) throw RuntimeError("The eye calibration needs the camera, and the system runs without one");
    // One calibrator for the process, made when first needed: at its first calibration it loads
    // the eye networks. The camera is the process's one camera.
    static HeadCalibrator calibrator(*camera);
    calibrator.calibrate(gesture);
}

void EyeMode2Event::_step(double dx, double dy) {
    _move(dx, dy);
}

void EyeMode2Event::move_magnet_mode(const std::optional<std::string>& dir) {
    if (dir == "left") {
        _step(-_cursor_speed, 0);
    } else if (dir == "right") {
        _step(_cursor_speed, 0);
    }
    if (dir == "up") {
        _step(0, -_cursor_speed);
    } else if (dir == "down") {
        _step(0, _cursor_speed);
    }
}

std::optional<std::string> EyeMode2Event::determine_direction(double x, double y, double ymax_, double xmax_,
                                                              double ymin_, double xmin_) const {
    const double xdif = std::max(std::abs(x) - std::abs(xmax_), std::abs(x) - std::abs(xmin_));
    const double ydif = std::max(std::abs(y) - std::abs(ymax_), std::abs(y) - std::abs(ymin_));
    if (xdif >= ydif) {
        if (x <= xmin_) return "left";
        if (x >= xmax_) return "right";
        return std::nullopt;
    }
    if (y <= ymin_) return "up";
    if (y >= ymax_) return "down";
    return std::nullopt;
}

void EyeMode2Event::move_grid_mode(double x, double y, double ymax_, double xmax_, double ymin_, double xmin_) {
    if (x > xmin_ && x < xmax_ && y > ymin_ && y < ymax_) return;
    const std::optional<std::string> dir = determine_direction(x, y, ymax_, xmax_, ymin_, xmin_);
    if (dir) move_magnet_mode(dir);
}

ScopedEyeCalibration::ScopedEyeCalibration(EyeMode2Event::CalibrationRun run)
    : previous_(std::exchange(calibration_run(), std::move(run))) {}

ScopedEyeCalibration::~ScopedEyeCalibration() { calibration_run() = std::move(previous_); }

}  // namespace vexmoro
