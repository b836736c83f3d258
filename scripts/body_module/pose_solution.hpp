#pragma once
// Body landmarks from MediaPipe's published pose detection and pose landmark models: one person per
// frame, 33 landmarks with visibility, tracked from frame to frame and smoothed in video mode.
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "common/inference/inference_engine.hpp"
#include "common/landmark_pipeline.hpp"
#include "common/landmark_smoothing.hpp"

namespace vexmoro {

struct PoseOptions {
    bool static_image_mode = false;
    int model_complexity = 1;
    bool smooth_landmarks = true;
    double min_detection_confidence = 0.5;
    double min_tracking_confidence = 0.5;
};

struct PoseResult {
    std::optional<std::vector<landmarks::NormalizedLandmark>> pose_landmarks;        // 33, fractions of the frame, absent: no person
    std::optional<std::vector<landmarks::NormalizedLandmark>> pose_world_landmarks;  // 33, metres, origin between the hips
};

class PoseSolution {
public:
    explicit PoseSolution(const PoseOptions& options = {},
                          std::shared_ptr<inference::Engine> engine = inference::default_engine());

    // image: 8-bit, 3 channels, red-green-blue (or blue-green-red, as a camera gives it); not changed.
    PoseResult process(const cv::Mat& image, landmarks::ChannelOrder order = landmarks::ChannelOrder::Rgb);

    int pose_detections_run() const { return detector_runs_; }

private:
    std::optional<landmarks::Roi> detect(const cv::Mat& image, landmarks::ChannelOrder order);
    void smooth(std::vector<double>& body, std::vector<double>& aux, std::vector<double>& world,
                std::vector<double>& visibility, double object_scale);
    void reset_smoothing();

    PoseOptions options_;
    std::shared_ptr<inference::Engine> engine_;
    std::unique_ptr<inference::Model> detector_;
    std::unique_ptr<inference::Model> landmark_model_;
    std::vector<landmarks::Anchor> anchors_;
    std::optional<landmarks::Roi> tracked_;
    cv::Size tracked_size_;  // frame size the tracked region belongs to
    int detector_runs_ = 0;
    int64_t timestamp_us_ = 0;  // frames are timed as a 30 Hz stream
    landmarks::PointsSmoother body_filter_{{0.05, 80.0, 1.0}};
    landmarks::PointsSmoother aux_filter_{{0.01, 10.0, 1.0}};
    landmarks::PointsSmoother world_filter_{{0.1, 40.0, 1.0}};
    std::vector<double> visibility_;
};

// Region of the person from two alignment points (frame pixels): centre, and the point giving size
// and rotation.
landmarks::Roi pose_roi_from_points(cv::Point2f centre, cv::Point2f scale_point);

// Moves crop-normalised (x, y) of each of n landmarks to the weighted centre of its heatmap around it
// (heatmap rows x cols x n, logits) when the heatmap is confident there.
void refine_from_heatmap(std::vector<cv::Point2f>& points, const float* heatmap, int rows, int cols, int n);

}  // namespace vexmoro
