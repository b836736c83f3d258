#pragma once
// Steering by gaze in small steps: grid mode steps the cursor while the gaze lies outside the
// calibrated box, magnet mode keeps stepping in one direction chosen from the gaze. Runs the
// four-direction calibration first while the calibration switch is off.
#include <functional>
#include <optional>
#include <string>

#include "core/run_context.hpp"
#include "gesture_events/eye_tracking_event.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class Config;

class EyeMode2Event : public SimpleGestureEvent {
public:
    // `context`: the direction magnet mode keeps, and the camera the calibration reads from.
    explicit EyeMode2Event(RunContext& context);
    void update() override;
    bool _check_state() override;

    void move_magnet_mode(const std::optional<std::string>& dir);
    void move_grid_mode(double x, double y, double ymax, double xmax, double ymin, double xmin);
    std::optional<std::string> determine_direction(double x, double y, double ymax, double xmax, double ymin,
                                                   double xmin) const;

    // The calibration all steering events share (the real one, made at first use from the system's
    // camera, unless replaced).
    using CalibrationRun = std::function<void(const GesturePtr& gesture)>;

    bool _active = false;
    bool _calibrated = false;
    bool _go = false;
    double _cursor_speed = 0;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    std::optional<std::string> direction;

private:
    void _read_settings();
    void _calibrate(const GesturePtr& gesture);
    void _step(double dx, double dy);

    RunContext& _context;
    Config* _config;
    // The configuration's revision the settings were read at.
    std::optional<uint64_t> _settings_revision;
    EyeTrackingEvent _eye;

private:
    Trigger<double, double> _move{_triggers, "move"};
};

// Replaces the steering events' calibration while it lives (tests).
class ScopedEyeCalibration {
public:
    explicit ScopedEyeCalibration(EyeMode2Event::CalibrationRun run);
    ~ScopedEyeCalibration();
    ScopedEyeCalibration(const ScopedEyeCalibration&) = delete;
    ScopedEyeCalibration& operator=(const ScopedEyeCalibration&) = delete;

private:
    EyeMode2Event::CalibrationRun previous_;
};

}  // namespace vexmoro
