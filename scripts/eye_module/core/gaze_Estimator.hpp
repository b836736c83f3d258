#pragma once
// The gaze stage: the head angles and the two eye crops (any size, resized to 60 x 60 with area
// averaging) into the gaze network's three inputs; its output list holds the gaze vector.
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "eye_module/utils/ie_module.hpp"

namespace vexmoro::gaze {

class GazeEstimator : public Module {
public:
    explicit GazeEstimator(std::shared_ptr<ExecutableNetwork> model) : Module(std::move(model)) {}

    // headPosition: yaw, pitch, roll (any shape that flattens to them); the eyes as rows x columns x 3.
    // An eye crop without pixels starts nothing: the outputs are dropped and the stage has no result.
    void start_async(const std::vector<float>& headPosition, const cv::Mat& right_eye_image,
                     const cv::Mat& left_eye_image);
    bool enqueue(const inference::Tensor& head_pose, const inference::Tensor& right_eye,
                 const inference::Tensor& left_eye);
    // The outputs of the requests since the last wait ("gaze_vector": one row of three values).
    OutputMaps get_gaze_vector() { return get_outputs(); }
};

}  // namespace vexmoro::gaze
