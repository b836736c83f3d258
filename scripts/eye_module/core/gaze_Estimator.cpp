/*
 * Packs the head angles and two eye crops into one request, which enqueue binds to the network's
 * inputs by name.
 */
#include "eye_module/core/gaze_Estimator.hpp"

#include <opencv2/imgproc.hpp>

namespace vexmoro::gaze {

namespace {

// 60 x 60 by area averaging, channels first, without a batch axis.
inference::Tensor eye_input(const cv::Mat& eye) {
    cv::Mat sized;
    cv::resize(eye, sized, cv::Size(60, 60), 0, 0, cv::INTER_AREA);
    inference::Tensor t = to_tensor(PlanarFrame{{sized}, false});
    return t;
}

}  // namespace

void GazeEstimator::start_async(const std::vector<float>& headPosition, const cv::Mat& right_eye_image,
                                const cv::Mat& left_eye_image) {
    // cv::resize throws on an empty image, so this test must come before eye_input.
    if (right_eye_image.empty() || left_eye_image.empty()) return clear();
    const inference::Tensor angles{{int64_t(headPosition.size())}, headPosition};
    enqueue(angles, eye_input(right_eye_image), eye_input(left_eye_image));
}

// The right eye comes before the left; both have the same type, so swapped arguments would still
// compile.
bool GazeEstimator::enqueue(const inference::Tensor& head_pose, const inference::Tensor& right_eye,
                            const inference::Tensor& left_eye) {
    return Module::enqueue({{"left_eye_image", left_eye}, {"right_eye_image", right_eye}, {"head_pose_angles", head_pose}});
}

}  // namespace vexmoro::gaze
