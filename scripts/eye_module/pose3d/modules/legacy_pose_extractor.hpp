#pragma once
// 2D poses from the 3D pose network's heatmaps and part-affinity fields: peak extraction per
// keypoint type, grouping of the peaks into persons along the limbs, and packing into pose rows.
#include <array>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "eye_module/pose3d/modules/channel_maps.hpp"

namespace vexmoro {

// One heatmap peak on the upsampled grid; ids run 0, 1, 2, ... over a frame in type order.
struct KeypointCandidate {
    int x = 0;
    int y = 0;
    float score = 0.0f;
    int id = 0;
};
using KeypointCandidates = std::vector<KeypointCandidate>;

// Limb l joins keypoint types BODY_PARTS_KPT_IDS[l] along the field channels BODY_PARTS_PAF_IDS[l].
extern const std::array<std::pair<int, int>, 19> BODY_PARTS_KPT_IDS;
extern const std::array<std::pair<int, int>, 19> BODY_PARTS_PAF_IDS;

// Floors `heatmap` (CV_32F, modified in place), finds its peaks, thins them to 6 cells apart and
// appends their list to `all_keypoints` (also when empty). Ids start at `total_keypoint_num`.
// Returns the number of kept peaks.
int extract_keypoints(cv::Mat& heatmap, std::vector<KeypointCandidates>& all_keypoints, int total_keypoint_num);

// n points from start to stop: a 2 x n CV_64F matrix (row 0 the x values, row 1 the y values).
cv::Mat linspace2d(cv::Vec2i start, cv::Vec2i stop, int n = 10);

struct GroupedKeypoints {
    cv::Mat pose_entries;   // P x pose_entry_size CV_64F; empty without kept entries
    cv::Mat all_keypoints;  // one row per candidate id: x, y, score, id (CV_64F); empty without candidates
};

// Joins the candidates of every type into persons along the part-affinity fields.
GroupedKeypoints group_keypoints(const std::vector<KeypointCandidates>& all_keypoints_by_type, const ChannelMaps& pafs,
                                 int pose_entry_size = 20, double min_paf_score = 0.05);

// One row of 3K + 1 CV_32F values per person (x, y, score per keypoint type, -1 where missing, then
// the pose score), in cells of the grid upsampled by `upsample_ratio`; a 0 x 0 matrix without persons.
// The maps given are not changed.
cv::Mat extract_poses(const ChannelMaps& heatmaps, const ChannelMaps& pafs, int upsample_ratio);

}  // namespace vexmoro
