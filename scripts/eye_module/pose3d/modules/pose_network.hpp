#pragma once
// The seam between the 3D nose estimator and the network that serves it.
#include <opencv2/core.hpp>

#include "eye_module/pose3d/modules/parse_poses.hpp"

namespace vexmoro {

class PoseNetwork {
public:
    virtual ~PoseNetwork() = default;
    // One image in (rows x columns x 3, 8 bits), the three output maps out.
    virtual PoseNetworkOutputs infer(const cv::Mat& img) = 0;
};

}  // namespace vexmoro
