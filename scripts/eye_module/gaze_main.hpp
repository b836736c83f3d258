#pragma once
// The front end of the gaze pipeline: its fixed settings (GazeArgs), the stage driver that loads the four
// networks once and runs them one stage per call (ProcessOnFrame), and the eye-crop geometry between the
// landmark and gaze stages (MouseController).
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "eye_module/core/face_detector.hpp"
#include "eye_module/core/gaze_Estimator.hpp"
#include "eye_module/core/headPos_Estimator.hpp"
#include "eye_module/core/landmarks_detector.hpp"

namespace vexmoro::gaze {

// Fixed values, not settings of the configuration: the four networks under the application's data
// folder (data/ml_models/eye/intel/<network>/FP32/<network>.xml), all on the CPU.
struct GazeArgs {
    GazeArgs();

    std::string mode_face_detection, d_fd = "CPU";
    float t_fd = 0.4f;
    float exp_r_fd = 1.15f;
    std::string model_head_position, d_hp = "CPU";
    std::string model_landmark_regressor, d_lm = "CPU";
    std::string model_gaze, d_gm = "CPU";

    // Description path of one of the networks, by name.
    static std::string network_path(const std::string& network);
};

class ProcessOnFrame {
public:
    static constexpr size_t QUEUE_SIZE = 1;

    // Loads and deploys the four networks on `engine` (none: the default engine); a missing or broken
    // network file fails here.
    explicit ProcessOnFrame(const GazeArgs& args, std::shared_ptr<inference::Engine> engine = nullptr);

    // A rows x columns x 3 frame seen as 1 x 3 x rows x columns, sharing its pixels.
    static PlanarFrame frame_pre_process(const cv::Mat& frame);

    // The face boxes (at most QUEUE_SIZE, in pixels of the frame); they are kept as `rois` for the next
    // stages. More accepted faces log "Too many faces for processing. Will be processed only 1 of N."
    std::vector<FaceResult> face_detector_process(const cv::Mat& frame);
    // The head angles of the first kept face; none when that face's box holds no pixels of the frame.
    std::optional<HeadResult> head_position_estimator_process(const cv::Mat& frame);
    // The points of the first kept face (an empty list when it has none).
    std::vector<LandMarkResult> face_landmark_detector_process(const cv::Mat& frame);
    // The gaze network's output list for the angles (yaw, pitch, roll) and the two eye crops; empty when
    // a crop has no pixels.
    OutputMaps gaze_estimation_process(const std::vector<float>& headPositon, const cv::Mat& right_eye,
                                       const cv::Mat& left_eye);

    FaceDetector face_detector;
    HeadPosEstimator head_estimator;
    LandmarksDetector landmarks_detector;
    GazeEstimator gaze_estimator;
    std::optional<std::vector<FaceResult>> rois;  // none before the first face stage

private:
    const std::vector<FaceResult>& remembered_rois() const;
};

// Eye box: [x, y, width, height] in pixels of the frame, always square.
using EyeBox = std::array<int, 4>;

class MouseController {
public:
    explicit MouseController(const GazeArgs& args);

    // A square of `scale` times the distance between the two points, centred on their midpoint.
    static EyeBox createEyeBoundingBox(const cv::Point2f& point1, const cv::Point2f& point2, double scale = 1.8);

    // The two eye crops of the first face: (crop B around points 2 and 3, crop A around points 0 and 1),
    // views into `org_frame`, cut at its right and bottom edges. None when a box starts left of or above
    // the frame, lies wholly off it or has no side: such a crop could not reach the gaze network. `frame`
    // is not read. Fails with IndexError when `roi` is empty.
    std::optional<std::pair<cv::Mat, cv::Mat>> landmarkPostProcessing(const cv::Mat& frame,
                                                                      const LandMarkResult& landmarks,
                                                                      const std::vector<FaceResult>& roi,
                                                                      const cv::Mat& org_frame) const;
};

}  // namespace vexmoro::gaze
