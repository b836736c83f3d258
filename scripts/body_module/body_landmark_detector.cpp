/*
 * Turns each camera frame into named landmarks for the position code. Construction copies both
 * name tables, builds the pose tracker and reads the ankle threshold once; every later frame goes
 * through that same tracker. The tracker's points are then looked up by index and written under
 * two sets of names, so one point can appear twice in the map.
 */
#include "body_module/body_landmark_detector.hpp"

#include "tools/config.hpp"

namespace vexmoro {

namespace {

constexpr double kConfidence = 0.6;

PoseOptions tracker_options() {
    PoseOptions options;
    options.min_detection_confidence = kConfidence;
    options.min_tracking_confidence = kConfidence;
    return options;
}

}  // namespace

const LandmarkIndexTable& BodyLandmarkDetector::landmark_table() {
    static const LandmarkIndexTable table = {
        {"nose", 0},           {"left_eye_inner", 1},  {"left_eye", 2},       {"left_eye_outer", 3},
        {"right_eye_inner", 4}, {"right_eye", 5},      {"right_eye_outer", 6}, {"left_ear", 7},
        {"right_ear", 8},      {"mouth_left", 9},      {"mouth_right", 10},   {"left_shoulder", 11},
        {"right_shoulder", 12}, {"left_elbow", 13},    {"right_elbow", 14},   {"left_wrist", 15},
        {"right_wrist", 16},   {"left_pinky", 17},     {"right_pinky", 18},   {"left_index", 19},
        {"right_index", 20},   {"left_thumb", 21},     {"right_thumb", 22},   {"left_hip", 23},
        {"right_hip", 24},     {"left_knee", 25},      {"right_knee", 26},    {"left_ankle", 27},
        {"right_ankle", 28},   {"left_heel", 29},      {"right_heel", 30},    {"left_foot_index", 31},
        {"right_foot_index", 32},
    };
    return table;
}

const LandmarkIndexTable& BodyLandmarkDetector::extremity_table() {
    // These indices cross the sides of the main table: "left_wrist_extremity" reads 16, the point
    // which the main table calls "right_wrist".
    static const LandmarkIndexTable table = {
        {"nose_extremity", 0},        {"left_wrist_extremity", 16}, {"right_wrist_extremity", 15},
        {"left_ankle_extremity", 28}, {"right_ankle_extremity", 27},
    };
    return table;
}

BodyLandmarkDetector::BodyLandmarkDetector()
    : _landmark_index_dict(landmark_table()), _extremity_landmark_index_dict(extremity_table()) {
    _pose = std::make_unique<PoseSolution>(tracker_options());
    // Read only here, so a changed setting takes effect with the next detector, not the next
    // frame.
    _ankle_visibility_threshold =
        Config::getinstance().get_data("modules/body/ankle_visibility_threshold").as_float();
}

void BodyLandmarkDetector::get_raw_data(RawData& raw_data, const cv::Mat& image) {
    const PoseResult result = _pose->process(image, landmarks::ChannelOrder::Bgr);
    // With no person found nothing is written, and a BodyPosition built on an empty map computes
    // no primitives.
    if (!result.pose_landmarks) return;
    const std::vector<landmarks::NormalizedLandmark>& landmarks = *result.pose_landmarks;
    // The tracker gives x and y as fractions of the frame: 0.5 in a frame 640 wide becomes 320.
    // Depth and visibility pass through unscaled.
    const double width = image.cols, height = image.rows;
    auto add = [&](const std::string& name, int index) {
        const landmarks::NormalizedLandmark& l = landmarks[static_cast<std::size_t>(index)];
        raw_data.add_landmark("body", name, Landmark{l.x * width, l.y * height, l.z, l.visibility});
    };
    // One ankle seen well enough admits the whole pose; the extremities are always written.
    const bool ankle_visible = landmarks[27].visibility > _ankle_visibility_threshold ||
                               landmarks[28].visibility > _ankle_visibility_threshold;
    // With both ankles at or below the threshold only the five extremities are written, fewer than
    // the 33 entries BodyPosition needs before it classifies exercises; its trigger checks still
    // run.
    if (ankle_visible)
        for (const auto& [name, index] : _landmark_index_dict) add(name, index);
    for (const auto& [name, index] : _extremity_landmark_index_dict) add(name, index);
}

}  // namespace vexmoro
