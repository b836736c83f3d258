#pragma once
// The 3D nose estimator: runs the 3D human pose network on a frame, lifts the people it finds into
// camera space and returns the nose of the first of them, in centimetres.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "eye_module/pose3d/modules/parse_poses.hpp"
#include "eye_module/pose3d/modules/pose_network.hpp"

namespace vexmoro {

struct pose_args {
    pose_args();
    std::string model;
    std::string device = "CPU";
    int height_size = 256;
    double fx = -1;
};

class pose3d {
public:
    // Loads the network from the settings' model on their device.
    explicit pose3d(const pose_args& args);
    // Takes a network already made (tests, or another runtime).
    pose3d(const pose_args& args, std::unique_ptr<PoseNetwork> net);

    // X, Y, Z of the first placed person's nose, or an empty vector without a frame or a person. A frame
    // without rows or columns is refused with a ValueError.
    std::vector<float> nose3d(const std::optional<cv::Mat>& frame);

    int stride = 8;
    int base_height = 256;
    double fx = -1;

private:
    std::unique_ptr<PoseNetwork> net;
    PoseParsingState parsing_state;
};

// Keypoint 1 of the first person whose 3D pose was computed (neck seen confidently), who was placed in
// camera space and whose nose is finite, as X = -z, Y = x, Z = -y; empty when there is none.
std::vector<float> first_person_nose(const ParsedPoses& parsed);

// The estimator with the default settings.
std::unique_ptr<pose3d> onlyNose();

}  // namespace vexmoro
