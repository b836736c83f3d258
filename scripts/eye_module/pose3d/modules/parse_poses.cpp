/*
 * Turns the network's three maps into people. parse_poses has get_root_relative_poses check the
 * maps, extract 2D poses and read 3D coordinates from the feature maps at the 2D keypoints. It
 * then scales the 2D rows to the caller's frame, tracks them in video mode, and shifts the 3D rows
 * by a translation fitted against the unscaled 2D rows. Row i is the same person in the 2D rows,
 * the 3D rows, the tracked poses and `placed`, so steps after panoptic_poses_2d must not drop or
 * reorder rows.
 */
#include "eye_module/pose3d/modules/parse_poses.hpp"

#include <cmath>
#include <string>

#include "common/errors.hpp"

#include "eye_module/pose3d/modules/legacy_pose_extractor.hpp"

namespace vexmoro {

namespace {

constexpr int kUpsampleRatio = 4;
constexpr int kNumKptPanoptic = 19;
constexpr int kNumKpt = 18;
constexpr int kNumPafChannels = 38;
constexpr double kKeypointThreshold = 0.1;
constexpr int kAvgPersonHeight = 180;

// Indexed by extractor keypoint type, giving the panoptic slot: type 0 goes to slot 1 and type 1,
// the neck, to slot 0. Slot 2 is no type's target, so it stays -1 in the 2D rows.
constexpr std::array<int, kNumKpt> map_id_to_panoptic = {1, 0, 9, 10, 11, 3, 4, 5, 12, 13, 14, 6, 7, 8, 15, 16, 17, 18};
// Panoptic slots in order of preference: lift_pose takes the first confident one of a limb as the
// reading cell for all three.
constexpr std::array<std::array<int, 3>, 6> limbs = {{
    {18, 17, 1}, {16, 15, 1}, {5, 4, 3}, {8, 7, 6}, {11, 10, 9}, {14, 13, 12},
}};

ChannelMaps first_channels(const ChannelMaps& maps, int count) {
    ChannelMaps out(count, maps.rows, maps.cols);
    // Copying a prefix works because the channels lie one after another in `data`; `count` must
    // not exceed the channels present.
    std::copy(maps.data.begin(), maps.data.begin() + static_cast<std::ptrdiff_t>(out.data.size()), out.data.begin());
    return out;
}

// Extractor rows (55 values) to panoptic 2D rows (58 values); persons without a neck are dropped.
cv::Mat panoptic_poses_2d(cv::Mat found_poses) {
    cv::Mat poses_2d;
    for (int r = 0; r < found_poses.rows; ++r) {
        float* row = found_poses.ptr<float>(r);
        for (int v = 0; v < found_poses.cols - 1; ++v) {
            // Every third value is a score and stays as it is. A missing keypoint's -1 coordinates
            // become -0.25 here, so from now on only the score tells that it is missing.
            if (v % 3 != 2) row[v] /= kUpsampleRatio;
        }
        if (row[5] == -1) continue;
        cv::Mat pose_2d(1, kNumKptPanoptic * 3 + 1, CV_32F, cv::Scalar(-1.0f));
        float* out = pose_2d.ptr<float>(0);
        for (int j = 0; j < kNumKpt; ++j) {
            if (row[3 * j + 2] == -1) continue;
            const int m = map_id_to_panoptic[j];
            for (int v = 0; v < 3; ++v) out[3 * m + v] = row[3 * j + v];
        }
        out[kNumKptPanoptic * 3] = row[found_poses.cols - 1];
        poses_2d.push_back(pose_2d);
    }
    return poses_2d;
}

// Reads the root-relative coordinates of keypoint `id` at the cell (x, y) of the feature maps.
void read_keypoint(const ChannelMaps& features, int id, int x, int y, float* pose_3d) {
    for (int axis = 0; axis < 3; ++axis) {
        // Features hold three channels per keypoint, pose rows four values: keypoint 2 reads
        // channels 6 to 8 and writes values 8 to 10. Value 11, its confidence, is left to the
        // caller.
        pose_3d[4 * id + axis] = features.at(3 * id + axis, y, x) * kAvgPersonHeight;
    }
}

bool confident(float confidence) { return static_cast<double>(confidence) > kKeypointThreshold; }

// Fills the row in two passes: first every keypoint is read at the neck's cell, then the limbs
// overwrite theirs with readings from their own cells. Slots 0 and 2 belong to no limb and keep
// the neck's reading. Without a confident neck the row stays at -1.
void lift_pose(const ChannelMaps& features, const float* pose_2d, float* pose_3d) {
    if (!confident(pose_2d[2])) return;
    const int neck_x = static_cast<int>(pose_2d[0]);
    const int neck_y = static_cast<int>(pose_2d[1]);
    for (int k = 0; k < kNumKptPanoptic; ++k) {
        read_keypoint(features, k, neck_x, neck_y, pose_3d);
        pose_3d[4 * k + 3] = pose_2d[3 * k + 2];
    }
    for (const auto& limb : limbs) {
        for (const int from : limb) {
            // If slot 5 is missing but slot 4 is confident, the cell of slot 4 supplies slots 5, 4
            // and 3. With no confident slot the limb keeps the reading from the neck's cell.
            if (!confident(pose_2d[3 * from + 2])) continue;
            const int x = static_cast<int>(pose_2d[3 * from]);
            const int y = static_cast<int>(pose_2d[3 * from + 1]);
            for (const int where : limb) read_keypoint(features, where, x, y, pose_3d);
            break;
        }
    }
}

}  // namespace

namespace {

std::string maps_name(const char* name) { return std::string("the pose network's \"") + name + "\" maps "; }

// One of the network's maps: exactly its channel count, on the features' grid of at least one cell.
// An extra heatmap channel would be read as a keypoint type that the grouping does not know.
void check_map(const ChannelMaps& maps, const char* name, int channels, const ChannelMaps& features) {
    if (maps.rows <= 0 || maps.cols <= 0) {
        throw ValueError(maps_name(name) + "have no cells (" + std::to_string(maps.rows) + " x " +
                         std::to_string(maps.cols) + ")");
    }
    if (maps.channels != channels) {
        throw ValueError(maps_name(name) + "have " + std::to_string(maps.channels) + " channels; " +
                         std::to_string(channels) + " are needed");
    }
    if (maps.rows != features.rows || maps.cols != features.cols) {
        throw ValueError(maps_name(name) + "are " + std::to_string(maps.rows) + " x " + std::to_string(maps.cols) +
                         " cells, not on the features' grid of " + std::to_string(features.rows) + " x " +
                         std::to_string(features.cols));
    }
    // The declared shape must match the buffer, because later copies and reads rely on it. Casting
    // the first factor makes the whole product std::size_t instead of int.
    if (maps.data.size() != static_cast<std::size_t>(maps.channels) * maps.rows * maps.cols) {
        throw ValueError(maps_name(name) + "hold " + std::to_string(maps.data.size()) + " values, not " +
                         std::to_string(maps.channels) + " x " + std::to_string(maps.rows) + " x " +
                         std::to_string(maps.cols));
    }
}

void check_maps(const PoseNetworkOutputs& r) {
    // Features come first because their grid, once known to have cells, is the reference for the
    // other two maps.
    check_map(r.features, "features", kNumKptPanoptic * 3, r.features);
    check_map(r.heatmaps, "heatmaps", kNumKpt + 1, r.features);
    check_map(r.pafs, "pafs", kNumPafChannels, r.features);
}

}  // namespace

RootRelativePoses get_root_relative_poses(const PoseNetworkOutputs& inference_results) {
    check_maps(inference_results);
    const ChannelMaps& features = inference_results.features;
    // The last channel is the background; leaving it out gives the extractor exactly its 18
    // keypoint types.
    const ChannelMaps heatmaps = first_channels(inference_results.heatmaps, inference_results.heatmaps.channels - 1);
    RootRelativePoses result;
    result.features_shape = {features.channels, features.rows, features.cols};
    result.poses_2d = panoptic_poses_2d(extract_poses(heatmaps, inference_results.pafs, kUpsampleRatio));
    result.poses_3d = cv::Mat(result.poses_2d.rows, kNumKptPanoptic * 4, CV_32F, cv::Scalar(-1.0f));
    for (int p = 0; p < result.poses_2d.rows; ++p) {
        lift_pose(features, result.poses_2d.ptr<float>(p), result.poses_3d.ptr<float>(p));
    }
    return result;
}

namespace {

cv::Mat scale_poses_2d(const cv::Mat& poses_2d, double input_scale, int stride) {
    cv::Mat scaled;
    for (int r = 0; r < poses_2d.rows; ++r) {
        const float* row = poses_2d.ptr<float>(r);
        const int num_kpt = (poses_2d.cols - 1) / 3;
        cv::Mat out(1, poses_2d.cols, CV_32F, cv::Scalar(-1.0f));
        float* o = out.ptr<float>(0);
        for (int k = 0; k < num_kpt; ++k) {
            if (row[3 * k + 2] == -1) continue;
            // Cells times stride are pixels of the scaled image, and dividing by input_scale gives
            // frame pixels, cut to whole numbers. Cell 12.6 at stride 8 and scale 0.5 is 201.6,
            // stored as 201.
            o[3 * k] = static_cast<float>(static_cast<long long>(row[3 * k] * static_cast<double>(stride) / input_scale));
            o[3 * k + 1] =
                static_cast<float>(static_cast<long long>(row[3 * k + 1] * static_cast<double>(stride) / input_scale));
            o[3 * k + 2] = row[3 * k + 2];
        }
        o[poses_2d.cols - 1] = row[poses_2d.cols - 1];
        scaled.push_back(out);
    }
    return scaled;
}

std::vector<Pose> track_poses(const cv::Mat& poses_2d_scaled, PoseParsingState& state) {
    std::vector<Pose> current;
    for (int r = 0; r < poses_2d_scaled.rows; ++r) {
        const float* row = poses_2d_scaled.ptr<float>(r);
        std::vector<cv::Point> keypoints(Pose::num_kpts, cv::Point(-1, -1));
        for (int k = 0; k < Pose::num_kpts; ++k) {
            if (row[3 * k + 2] == -1) continue;
            keypoints[k] = cv::Point(static_cast<int>(row[3 * k]), static_cast<int>(row[3 * k + 1]));
        }
        current.emplace_back(std::move(keypoints), row[poses_2d_scaled.cols - 1]);
    }
    propagate_ids(state.previous_poses_2d, current, state.ids);
    // Saved after propagate_ids, so the ids are kept for the next frame. The copies share their
    // translation filters with the returned poses, so filtering in parse_poses after this point
    // also advances the filters that the next frame takes over.
    state.previous_poses_2d = current;
    return current;
}

}  // namespace

// No translation when the spread in 2D is zero, so no non-finite value leaves the parser.
std::optional<std::array<double, 3>> pose_translation(const float* pose_3d, const float* pose_2d,
                                                     const std::array<int, 3>& features_shape, double focal) {
    std::vector<std::array<double, 3>> p3;
    std::vector<std::array<double, 2>> p2;
    for (int k = 0; k < kNumKptPanoptic; ++k) {
        if (pose_2d[3 * k + 2] == -1) continue;
        p3.push_back({pose_3d[4 * k], pose_3d[4 * k + 1], pose_3d[4 * k + 2]});
        // Moves the 2D origin to the middle of the grid: on 100 columns, x = 60 becomes 10.
        p2.push_back({pose_2d[3 * k] - features_shape[2] / 2.0, pose_2d[3 * k + 1] - features_shape[1] / 2.0});
    }
    if (p2.empty()) return std::nullopt;
    const double n = static_cast<double>(p2.size());
    std::array<double, 3> mean_3d{};
    std::array<double, 2> mean_2d{};
    for (std::size_t i = 0; i < p2.size(); ++i) {
        for (int a = 0; a < 3; ++a) mean_3d[a] += p3[i][a] / n;
        for (int a = 0; a < 2; ++a) mean_2d[a] += p2[i][a] / n;
    }
    double numerator = 0.0;
    double denominator = 0.0;
    for (std::size_t i = 0; i < p2.size(); ++i) {
        for (int a = 0; a < 2; ++a) {
            // Only x and y enter the spread, in 3D as in 2D, so that the two sums can be compared.
            numerator += (p3[i][a] - mean_3d[a]) * (p3[i][a] - mean_3d[a]);
            denominator += (p2[i][a] - mean_2d[a]) * (p2[i][a] - mean_2d[a]);
        }
    }
    numerator = std::sqrt(numerator);
    denominator = std::sqrt(denominator);
    // A single keypoint, or several on one spot, has no spread to divide by; the negated test also
    // catches NaN.
    if (!(denominator > 0.0)) return std::nullopt;
    const double ratio = numerator / denominator;
    // The ratio is centimetres per feature pixel. With spreads of 90 and 6 it is 15; a 2D mean of
    // 2 and a 3D mean of 5 then give a shift of 15 * 2 - 5 = 25, and a focal length of 100 gives a
    // depth of 1500.
    std::array<double, 3> translation = {ratio * mean_2d[0] - mean_3d[0], ratio * mean_2d[1] - mean_3d[1], ratio * focal};
    for (const double t : translation) {
        if (!std::isfinite(t)) return std::nullopt;
    }
    return translation;
}

ParsedPoses parse_poses(const PoseNetworkOutputs& inference_results, double input_scale, int stride, double fx,
                        PoseParsingState& state, bool is_video) {
    const RootRelativePoses root_relative = get_root_relative_poses(inference_results);
    ParsedPoses parsed;
    parsed.poses_2d = scale_poses_2d(root_relative.poses_2d, input_scale, stride);
    std::vector<Pose> current;
    if (is_video) current = track_poses(parsed.poses_2d, state);

    // Brings fx from frame pixels to feature pixels, the unit of the unscaled 2D rows: 1000 at
    // scale 0.5 and stride 8 becomes 62.5.
    const double focal = fx * input_scale / stride;
    for (int i = 0; i < root_relative.poses_3d.rows; ++i) {
        cv::Mat pose_3d = root_relative.poses_3d.row(i).clone();
        float* values = pose_3d.ptr<float>(0);
        std::optional<std::array<double, 3>> translation =
            pose_translation(values, root_relative.poses_2d.ptr<float>(i), root_relative.features_shape, focal);
        // `current` is filled only in video mode, so the flag also guards the index. A frame
        // without a fitted translation does not advance the person's filters.
        if (translation && is_video) translation = current[i].filter(*translation);
        parsed.placed.push_back(translation.has_value());
        if (translation) {
            for (int k = 0; k < kNumKptPanoptic; ++k) {
                // The confidence at 4k + 3 is left unshifted; first_person_nose reads it later.
                for (int a = 0; a < 3; ++a) values[4 * k + a] = static_cast<float>(values[4 * k + a] + (*translation)[a]);
            }
        }
        parsed.poses_3d.push_back(pose_3d);
    }
    return parsed;
}

}  // namespace vexmoro
