#pragma once
// The pen-pressure depth calibration: in a window of its own, over its own capture of the
// configured camera, it measures the palm height at the position of least pen pressure and at the
// position of most, and stores both and their difference under "handlers/pen/". Blocks for the
// whole run (about 18 seconds when every capture sees a hand).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/landmark_pipeline.hpp"
#include "core/calibration_result.hpp"
#include "hand_module/hands_solution.hpp"
#include "tools/camera.hpp"
#include "tools/view.hpp"

namespace vexmoro {

class DepthCalibration {
public:
    // The configured camera ("general/camera/camera_nr") opened through the camera's capture
    // factory at 640 x 480, a highgui window and a hand tracker of its own (0.6, 0.6, 2 hands).
    // A camera that cannot be opened shows later as failed reads.
    DepthCalibration();
    // Any of them null: the default one.
    DepthCalibration(std::unique_ptr<CaptureDevice> cap, std::unique_ptr<PreviewWindow> window,
                     std::unique_ptr<HandsSolution> hands);

    // One whole run. Writes and saves the three settings when both heights were measured and the
    // max-pressure position is nearer than the min-pressure one; otherwise leaves them and fails
    // with a RuntimeError saying why, after the end screen. A position at which no capture finds a
    // hand for a minute ends the run that way too. Without a display the window's prompts, its
    // countdowns and its notices go to the console. Returns the three settings, stored.
    CalibrationResult calibrate();

    // Palm height of the first hand of a result (wrist to middle knuckle, over x, y and z).
    double get_palm_height(const HandsResult& results) const;
    static double distance_xyz(const landmarks::NormalizedLandmark& point_0, const landmarks::NormalizedLandmark& point_1);
    void calculate_depth_range();
    // Writes and saves the three settings; what was stored.
    CalibrationResult _update_config();
    // Releases the capture and closes the calibration's own window (no other window).
    void close();

    static constexpr const char* windowName = "Depth Calibration";

    std::unique_ptr<CaptureDevice> cap;
    std::unique_ptr<HandsSolution> hands;
    std::unique_ptr<PreviewWindow> window;
    // "min_depth", "max_depth", "depth_range", in this order; nullopt until measured.
    std::vector<std::pair<std::string, std::optional<double>>> pressure_configurations_dict;

private:
    enum class Phase { ready, min, max };
    struct Run;
    Phase phase(const Run& run) const;
    // Countdown frames of the phase until the timer passes 0 or a read fails.
    void _countdown(Run& run);
    // One capture; false when the frame could not be read.
    bool _capture(Run& run);
    // Stores a usable result, then shows the end screen.
    CalibrationResult _end_sequence(const Run& run);
    // Shows the frame, waits for a key (which only shortens the wait) and notices a closed window.
    void _show(const cv::Mat& frame, int wait_ms);
    HandsResult _track(const cv::Mat& frame);
    // What the window asks of the person in the run's current phase.
    const char* _prompt(const Run& run) const;
    // A line of what the window shows, on the console when the window has no display.
    void _say(const std::string& line) const;
    std::optional<double>& _value(const std::string& key);

    int camera_nr_ = 0;
};

}  // namespace vexmoro
