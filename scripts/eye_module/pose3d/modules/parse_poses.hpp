#pragma once
// From the 3D pose network's three maps to people: 2D poses in the caller's frame and 3D poses
// placed in camera space (centimetres).
#include <array>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "eye_module/pose3d/modules/channel_maps.hpp"
#include "eye_module/pose3d/modules/pose.hpp"

namespace vexmoro {

// The network's outputs for one image, batch axis removed.
struct PoseNetworkOutputs {
    ChannelMaps features;  // 57 channels: root-relative x, y, z per panoptic keypoint
    ChannelMaps heatmaps;  // 19 channels: 18 keypoint heatmaps and a background channel
    ChannelMaps pafs;      // 38 channels: two per limb
};

// 2D poses in feature-map pixels (rows of 58 CV_32F values), 3D poses root-relative in centimetres
// (rows of 76 CV_32F values), and the feature maps' shape (channels, rows, columns).
struct RootRelativePoses {
    cv::Mat poses_3d;
    cv::Mat poses_2d;
    std::array<int, 3> features_shape{};
};

RootRelativePoses get_root_relative_poses(const PoseNetworkOutputs& inference_results);

// What parsing keeps between video-mode calls: the last frame's poses and the id counter.
struct PoseParsingState {
    std::vector<Pose> previous_poses_2d;
    PoseIdCounter ids;
};

struct ParsedPoses {
    cv::Mat poses_3d;  // P x 76 CV_32F, translated into camera space
    cv::Mat poses_2d;  // P x 58 CV_32F, in whole pixels of the caller's frame
    // Per person: whether its translation could be fitted (false leaves it root-relative).
    std::vector<bool> placed;
};

// The camera-space translation of one person (a 76-value 3D row, a 58-value 2D row in feature-map
// pixels) for a focal length in feature-map pixels; none when its keypoints have no spread in 2D.
std::optional<std::array<double, 3>> pose_translation(const float* pose_3d, const float* pose_2d,
                                                      const std::array<int, 3>& features_shape, double focal);

// `state` is read and replaced only when `is_video` is true.
ParsedPoses parse_poses(const PoseNetworkOutputs& inference_results, double input_scale, int stride, double fx,
                        PoseParsingState& state, bool is_video = false);

}  // namespace vexmoro
