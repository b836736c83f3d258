#pragma once
// The four-direction gaze calibration: an instruction screen, then for the top, right, bottom and
// left of the screen a beep and a 3-second measurement of where the gaze lands; the four means become
// the gaze box limits "modules/eye/max_y", "max_x", "min_y" and "min_x" and the calibration switch is
// turned on. It shows its screens beside the live camera image in the preview window.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <opencv2/core.hpp>

#include "common/errors.hpp"
#include "core/calibration_result.hpp"
#include "core/gesture.hpp"
#include "core/position.hpp"

namespace vexmoro {

class Config;
class ConfigEditor;
class PreviewWindow;

// The user closed the window during the calibration: the system stops the normal way.
class Camera;

class CalibrationCancelled : public Error {
public:
    CalibrationCancelled() : Error("Eye calibration cancelled: the window was closed.") {}
    const char* kind() const noexcept override { return "CalibrationCancelled"; }
};

class HeadCalibrator {
public:
    // What the calibration takes from the rest of the system: camera frames, the window, the beep, the
    // clock, and the eye position of a frame (the frame loop waits while the calibration runs, so it
    // measures the frames it reads itself).
    struct Seams {
        std::function<cv::Mat()> read_frame;
        std::shared_ptr<PreviewWindow> window;
        std::function<void(int frequency, int duration_ms)> beep;
        std::function<double()> clock;
        std::function<PositionPtr(const cv::Mat& frame)> eye_position;
    };

    static constexpr int frequency = 2500;
    static constexpr int duration = 500;

    // Frames of `camera`, a highgui window, the system beep, the monotonic clock, and an eye
    // landmark detector of its own (its networks load at the first calibration).
    explicit HeadCalibrator(Camera& camera);
    explicit HeadCalibrator(Seams seams);

    // The whole calibration. `gesture`: the active eye gesture (unused for measuring: see Seams).
    // A direction without any gaze sample fails with RuntimeError and writes nothing; a closed window
    // throws CalibrationCancelled and writes nothing. Returns the four limits, set in the
    // configuration but not saved (the caller saves it).
    CalibrationResult calibrate(const GesturePtr& gesture);

    bool wait(double sec, cv::Mat& black_image);
    cv::Mat look(const cv::Mat& black_image, const std::string& direction);
    std::pair<double, bool> find_average_calibration(const std::string& axis, const cv::Mat& black_image,
                                                     const std::string& direction);
    [[noreturn]] void close();

    std::string windowName;
    bool active = true;

private:
    void _show(const cv::Mat& frame, const cv::Mat& panel);
    void _measure(const cv::Mat& frame);

    Seams _seams;
    Config* _config;
    std::deque<PositionPtr> _positions;  // eye positions of the frames read, newest last
};

}  // namespace vexmoro
