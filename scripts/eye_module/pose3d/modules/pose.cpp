/*
 * Keeps a person's identity across frames. A Pose holds keypoints, their bounding box, an id and
 * three translation filters; propagate_ids compares current with previous poses through
 * get_similarity and hands the id and filters of a match on. Matching must come before
 * Pose::filter is called, or the new pose's own filters would be advanced instead of the inherited
 * ones.
 */
#include "eye_module/pose3d/modules/pose.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <opencv2/imgproc.hpp>

namespace vexmoro {

const std::array<const char*, Pose::num_kpts>& Pose::kpt_names() {
    static const std::array<const char*, num_kpts> names = {
        "neck", "nose", "l_sho", "l_elb", "l_wri", "l_hip", "l_knee", "l_ank", "r_sho",
        "r_elb", "r_wri", "r_hip", "r_knee", "r_ank", "r_eye", "l_eye", "r_ear", "l_ear"};
    return names;
}

const std::array<float, Pose::num_kpts>& Pose::sigmas() {
    static const std::array<float, num_kpts> values = [] {
        const std::array<float, num_kpts> stored = {.79f, .26f, .79f, .72f, .62f, 1.07f, .87f, .89f, .79f,
                                                    .72f, .62f, 1.07f, .87f, .89f, .25f, .25f, .35f, .35f};
        std::array<float, num_kpts> out{};
        for (int k = 0; k < num_kpts; ++k) out[k] = stored[k] / 10.0f;
        return out;
    }();
    return values;
}

const std::array<float, Pose::num_kpts>& Pose::vars() {
    static const std::array<float, num_kpts> values = [] {
        std::array<float, num_kpts> out{};
        for (int k = 0; k < num_kpts; ++k) {
            // The stored .79 becomes a sigma of .079, and doubled and squared a variance of about
            // .025. Larger values tolerate more movement in get_similarity.
            const float kappa = sigmas()[k] * 2.0f;
            out[k] = kappa * kappa;
        }
        return out;
    }();
    return values;
}

Pose::Pose(std::vector<cv::Point> keypoints, double confidence)
    : keypoints_(std::move(keypoints)), confidence_(confidence) {
    std::vector<cv::Point> found;
    for (const auto& p : keypoints_) {
        if (p.x != -1) found.push_back(p);
    }
    // Missing points are left out, as their -1 would stretch the box. Without any point the box is
    // empty and its area 0.
    bbox_ = found.empty() ? cv::Rect() : cv::boundingRect(found);
    translation_filter_ = std::make_shared<std::array<OneEuroFilter, 3>>(std::array<OneEuroFilter, 3>{
        OneEuroFilter(80, 1, 0.01), OneEuroFilter(80, 1, 0.01), OneEuroFilter(80, 1, 0.01)});
}

void Pose::update_id(PoseIdCounter& counter, std::optional<int> id) {
    id_ = id;
    if (!id_) {
        // The counter moves only when a number is drawn: from last_id -1 the first id is 0.
        id_ = counter.last_id + 1;
        counter.last_id = *id_;
    }
}

std::array<double, 3> Pose::filter(const std::array<double, 3>& translation) {
    std::array<double, 3> out{};
    // The filters are reached through a shared pointer, so this also advances them for other Pose
    // objects holding the same pointer.
    for (int i = 0; i < 3; ++i) out[i] = (*translation_filter_)[i](translation[i]);
    return out;
}

int get_similarity(const Pose& a, const Pose& b, double threshold) {
    int num_similar_kpt = 0;
    const double area = std::max(static_cast<double>(a.bbox().area()), static_cast<double>(b.bbox().area()));
    for (int k = 0; k < Pose::num_kpts; ++k) {
        const cv::Point& pa = a.keypoints()[k];
        const cv::Point& pb = b.keypoints()[k];
        if (pa.x == -1 || pb.x == -1) continue;
        const long long dx = pa.x - pb.x;
        const long long dy = pa.y - pb.y;
        const double distance = static_cast<double>(dx * dx + dy * dy);
        // With an area of 10000 and a variance of .025, points 10 pixels apart score about 0.82
        // and count at the default threshold; 20 pixels apart they score about 0.45 and do not.
        // The epsilon prevents 0 / 0 when both boxes have no area.
        const double similarity = std::exp(
            -distance / (2.0 * (area + std::numeric_limits<double>::epsilon()) * Pose::vars()[k]));
        if (similarity > threshold) ++num_similar_kpt;
    }
    return num_similar_kpt;
}

void propagate_ids(const std::vector<Pose>& previous_poses, std::vector<Pose>& current_poses,
                   PoseIdCounter& counter, int threshold) {
    std::vector<std::size_t> order(current_poses.size());
    std::iota(order.begin(), order.end(), 0);
    // The most confident pose chooses first, and equal ones keep their input order. Sorting
    // indices leaves current_poses in place, which callers rely on to match poses to rows.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
        return current_poses[l].confidence() > current_poses[r].confidence();
    });
    std::vector<int> mask(previous_poses.size(), 1);
    for (const std::size_t c : order) {
        Pose& current = current_poses[c];
        int best_matched_iou = 0;
        std::optional<std::size_t> best_matched_pose_id;
        std::optional<int> best_matched_id;
        for (std::size_t p = 0; p < previous_poses.size(); ++p) {
            if (!mask[p]) continue;
            const int iou = get_similarity(current, previous_poses[p]);
            // Strictly greater: on a tie the earlier previous pose stays, and one with no agreeing
            // keypoint is not chosen.
            if (iou > best_matched_iou) {
                best_matched_iou = iou;
                best_matched_id = previous_poses[p].id();
                best_matched_pose_id = p;
            }
        }
        if (best_matched_pose_id && best_matched_iou >= threshold) {
            // A matched previous pose is taken out, so two current poses cannot inherit the same
            // one.
            mask[*best_matched_pose_id] = 0;
        } else {
            best_matched_id.reset();
        }
        current.update_id(counter, best_matched_id);
        if (best_matched_id) current.take_translation_filter(previous_poses[*best_matched_pose_id].translation_filter());
    }
}

}  // namespace vexmoro
