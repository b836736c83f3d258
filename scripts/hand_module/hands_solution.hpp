#pragma once
// Hand landmarks from MediaPipe's published palm detection and hand landmark models: palm detection,
// rotated hand regions, 21 landmarks per hand with handedness, and tracking from frame to frame.
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "common/frame_interval.hpp"
#include "common/inference/inference_engine.hpp"
#include "common/landmark_pipeline.hpp"

namespace vexmoro {

struct Classification {
    int index = 0;
    double score = 0;
    std::string label;
};

struct HandsOptions {
    bool static_image_mode = false;  // false: video, hands found in one frame are tracked into the next
    int max_num_hands = 2;
    // While at least one hand is tracked and there is room for more, the palm detector looks for
    // another hand only on every n-th frame: it costs more than tracking a hand. 1: on every frame.
    int palm_search_interval = 1;
    int model_complexity = 1;
    double min_detection_confidence = 0.5;
    double min_tracking_confidence = 0.5;
};

struct HandsResult {
    // One entry per hand, in the same order in all three lists; empty when no hand was found.
    std::vector<std::vector<landmarks::NormalizedLandmark>> multi_hand_landmarks;        // 21 each
    std::vector<std::vector<landmarks::NormalizedLandmark>> multi_hand_world_landmarks;  // 21 each, metres
    std::vector<Classification> multi_handedness;                   // the hand's one classification
};

class HandsSolution {
public:
    // Loads the models at once (not per frame). Bad options throw ValueError; missing or corrupt model
    // files throw errors naming the file.
    explicit HandsSolution(const HandsOptions& options = {},
                           std::shared_ptr<inference::Engine> engine = inference::default_engine());

    // rgb: 8-bit, 3 channels, red-green-blue; not changed.
    HandsResult process(const cv::Mat& rgb);

    // How many times the palm detector ran so far (tracking skips it, and searches for another hand
    // come only every palm_search_interval frames).
    int palm_detections_run() const { return palm_runs_; }
    const HandsOptions& options() const { return options_; }

private:
    struct Hand;
    std::vector<landmarks::Roi> detect_palms(const cv::Mat& rgb);
    bool run_landmarks(const cv::Mat& rgb, const landmarks::Roi& roi, Hand& hand);

    HandsOptions options_;
    std::shared_ptr<inference::Engine> engine_;
    std::unique_ptr<inference::Model> palm_model_;
    std::unique_ptr<inference::Model> landmark_model_;
    std::vector<std::string> handedness_labels_;
    std::vector<landmarks::Anchor> anchors_;
    std::vector<landmarks::Roi> tracked_;  // next frame's regions, from this frame's landmarks
    cv::Size tracked_size_;                // frame size the regions belong to
    int palm_runs_ = 0;
    FrameInterval palm_search_;  // beside tracked hands, the palm detector runs at this interval
};

// Region of the next frame from one hand's 21 landmarks (frame pixels).
landmarks::Roi hand_roi_from_landmarks(const std::vector<cv::Point2f>& points);
// Region of the hand from a palm detection (fractions of the frame) in a width x height frame.
landmarks::Roi hand_roi_from_palm(const landmarks::Detection& palm, int width, int height);

}  // namespace vexmoro
