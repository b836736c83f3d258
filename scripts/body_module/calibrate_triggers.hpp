#pragma once
// The extremity-trigger calibration: a window of its own, fed by the configured camera, walks the
// user through countdown stages (get ready, stand idle, then one stage per selected trigger) and
// stores where each trigger's extremity was as the trigger's coordinates.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "body_module/pose_solution.hpp"
#include "common/value.hpp"
#include "core/calibration_result.hpp"
#include "tools/camera.hpp"
#include "tools/view.hpp"

namespace vexmoro {

// A trigger centre in whole pixels.
using PixelPoint = std::pair<int64_t, int64_t>;
// Display name -> landmark position in pixels, of one frame.
using ExtremityLandmarks = std::map<std::string, cv::Point2d>;

class ExtremityTriggerCalibration {
public:
    static constexpr const char* kWindowName = "Extremity Trigger Calibration";

    // Opens the configured camera ("general/camera/camera_nr") through the capture seam, asks it
    // for 640x480 and creates the pose tracker. No window opens yet; a camera that cannot be opened
    // shows as failing reads.
    explicit ExtremityTriggerCalibration(std::shared_ptr<CaptureFactory> factory = Camera::capture_factory(),
                                         std::unique_ptr<PreviewWindow> window = make_highgui_window());
    // Releases the camera, whichever way the calibration ended.
    ~ExtremityTriggerCalibration();
    ExtremityTriggerCalibration(const ExtremityTriggerCalibration&) = delete;
    ExtremityTriggerCalibration& operator=(const ExtremityTriggerCalibration&) = delete;

    // Trigger names (keys of "body_gestures/extremity_triggers"), in stage order; a repeated name
    // keeps its first place. Fails with the configuration's KeyError for a trigger without entry or
    // "landmark", and with a KeyError naming a landmark that is no extremity.
    void set_selected_triggers(const Value& trigger_list);
    // Runs every stage, stores and saves the placed triggers and shows the end screen. Returns the
    // coordinates placed; nothing is stored when the camera delivered no image.
    CalibrationResult calibrate();

    // Steps, public for tests.
    const std::map<std::string, std::string>& _landmark_name_dict() const;
    PixelPoint _find_extremity_head(const cv::Mat& image);
    void _find_extremity_limb(const ExtremityLandmarks& extremity_landmarks, std::size_t stage);
    // Stores and saves the placed triggers' coordinates; what was stored.
    CalibrationResult _update_config();
    void _close();

    std::vector<std::pair<std::string, PixelPoint>> _coordinates_dict;  // in the order placed
    std::optional<cv::Point2d> _idle_head_coordinates;
    std::optional<PixelPoint> _max_changed_coordinate;
    std::vector<std::pair<std::string, std::string>> _selected_extremity_triggers_dict;  // trigger -> display name
    std::vector<std::string> _extremity_trigger_names;
    int _head_extremity_count = 0;

private:
    enum class Stage { get_ready, idle, trigger };
    struct Ending;

    // A mirrored camera frame; nothing when the read fails.
    std::optional<cv::Mat> _read_frame();
    // Tracker landmarks of a clean frame, by display name; nothing when no person is found.
    std::optional<ExtremityLandmarks> _track(const cv::Mat& frame);
    bool _countdown(Stage stage, std::size_t trigger_stage);
    // false: the calibration ends after this stage.
    bool _end_of_stage(Stage stage, std::size_t trigger_stage);
    void _draw_circles(cv::Mat& image) const;
    void _draw_stage_texts(cv::Mat& image, Stage stage, std::size_t trigger_stage) const;
    void _place(const std::string& trigger, PixelPoint point);
    void _show_end_screen(bool delivered);

    std::unique_ptr<CaptureDevice> _cap;
    std::unique_ptr<PreviewWindow> _window;
    PoseSolution _pose;
    int64_t _camera_nr = 0;
    int _countdown_value = 3;
    double _step_reference = 0;
    bool _frame_delivered = false;
};

}  // namespace vexmoro
