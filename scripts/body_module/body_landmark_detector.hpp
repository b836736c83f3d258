#pragma once
// The body module's detector: runs the pose tracker on a frame and writes the person's landmarks
// under the body part "body": the 33 pose landmarks (only when an ankle is visible enough), then
// the five extremity landmarks, each [x px, y px, z].
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "body_module/pose_solution.hpp"
#include "core/module.hpp"

namespace vexmoro {

// Landmark name -> pose tracker index, in table order.
using LandmarkIndexTable = std::vector<std::pair<std::string, int>>;

class BodyLandmarkDetector : public LandmarkDetector {
public:
    // The 33 pose landmarks in the tracker's order, and the five extremity landmarks (left and
    // right taken from the tracker's opposite side, since the camera frame is mirrored).
    static const LandmarkIndexTable& landmark_table();
    static const LandmarkIndexTable& extremity_table();

    // Creates the tracker (detection and tracking confidence 0.6) and reads
    // "modules/body/ankle_visibility_threshold".
    BodyLandmarkDetector();

    // `image`: 8-bit blue-green-red frame; not changed.
    void get_raw_data(RawData& raw_data, const cv::Mat& image) override;

    LandmarkIndexTable _landmark_index_dict;
    LandmarkIndexTable _extremity_landmark_index_dict;
    double _ankle_visibility_threshold = 0;

private:
    std::unique_ptr<PoseSolution> _pose;
};

}  // namespace vexmoro
