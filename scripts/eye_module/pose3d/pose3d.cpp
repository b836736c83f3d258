/*
 * Finds one person's nose in a camera frame. nose3d scales the frame to the base height, crops its
 * width to a multiple of the stride, runs the network and parse_poses, and lets first_person_nose
 * pick the result. An empty vector means no frame or no usable person, while a frame without rows
 * or columns throws.
 */
#include "eye_module/pose3d/pose3d.hpp"

#include <cmath>
#include <iostream>

#include <opencv2/imgproc.hpp>

#include "common/errors.hpp"
#include "common/paths.hpp"
#include "eye_module/pose3d/modules/inference_engine_openvino.hpp"

namespace vexmoro {

// From the data folder itself: a path through scripts/.. would not resolve where the data folder has
// no scripts folder beside it (an installed program, a test's data root).
pose_args::pose_args()
    : model(join_path(data_path(), "ml_models/eye/public/human-pose-estimation-3d-0001/human-pose-estimation-3d.xml")) {}

pose3d::pose3d(const pose_args& args)
    : pose3d(args, std::make_unique<InferenceEngineOpenVINO>(args.model, args.device)) {}

pose3d::pose3d(const pose_args& args, std::unique_ptr<PoseNetwork> net_)
    : base_height(args.height_size), fx(args.fx), net(std::move(net_)) {
    std::cout << "pose3d initialized" << std::endl;
}

// Takes the first row, not the best one, that has a confident neck, a fitted translation and a
// finite nose. The axes are reordered and two are negated: a nose at (10, -20, 150) is returned as
// {-150, 10, 20}.
std::vector<float> first_person_nose(const ParsedPoses& parsed) {
    for (int p = 0; p < parsed.poses_3d.rows; ++p) {
        const float* pose = parsed.poses_3d.ptr<float>(p);
        const float neck_confidence = pose[3];
        if (!(static_cast<double>(neck_confidence) > 0.1) || !parsed.placed[p]) continue;
        const float* nose = pose + 4 * 1;
        // A non-finite nose would end up as the cursor's target.
        if (!std::isfinite(nose[0]) || !std::isfinite(nose[1]) || !std::isfinite(nose[2])) continue;
        return {-nose[2], nose[0], -nose[1]};
    }
    return {};
}

std::vector<float> pose3d::nose3d(const std::optional<cv::Mat>& frame) {
    if (!frame) {
        std::cout << "[warning] no frame input in nose 3d" << std::endl;
        return {};
    }
    if (frame->rows <= 0 || frame->cols <= 0) {
        throw ValueError("the nose estimator needs a frame with rows and columns; got " + std::to_string(frame->rows) +
                         " x " + std::to_string(frame->cols));
    }
    const double input_scale = static_cast<double>(base_height) / frame->rows;
    cv::Mat scaled;
    cv::resize(*frame, scaled, cv::Size(), input_scale, input_scale, cv::INTER_LINEAR);
    // Cuts only the right edge, so x coordinates keep their origin: at stride 8, 459 columns
    // become 456.
    const cv::Mat cropped = scaled.colRange(0, scaled.cols - scaled.cols % stride);
    // A negative fx is replaced by 0.8 times the frame width, 1024 for 1280 columns, and the
    // member keeps that value for later calls.
    if (fx < 0) fx = static_cast<float>(0.8 * frame->cols);

    // Video mode is off, so parsing_state stays untouched and the nose is not smoothed over time.
    const ParsedPoses parsed = parse_poses(net->infer(cropped), input_scale, stride, fx, parsing_state, false);
    std::vector<float> nose = first_person_nose(parsed);
    if (nose.empty()) std::cout << "[info] pose 3d process finished, no human detected" << std::endl;
    return nose;
}

std::unique_ptr<pose3d> onlyNose() {
    auto estimator = std::make_unique<pose3d>(pose_args());
    std::cout << "initialized onlyNose" << std::endl;
    return estimator;
}

}  // namespace vexmoro
