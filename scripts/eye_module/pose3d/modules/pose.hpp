#pragma once
// 2D poses of successive video frames and the identity numbers that follow a person from frame to
// frame, with each person's translation smoothed by filters that travel with the identity.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "eye_module/pose3d/modules/one_euro_filter.hpp"

namespace vexmoro {

// Hands out identity numbers 0, 1, 2, ...; one counter per pose parser, so parsers (and tests)
// never share numbering.
struct PoseIdCounter {
    int last_id = -1;
};

class Pose {
public:
    static constexpr int num_kpts = 18;
    static const std::array<const char*, num_kpts>& kpt_names();
    static const std::array<float, num_kpts>& sigmas();
    static const std::array<float, num_kpts>& vars();

    // `keypoints`: one (x, y) row per keypoint, at least num_kpts of them; x == -1 marks a missing one.
    Pose(std::vector<cv::Point> keypoints, double confidence);

    // The given id, or (none) the counter's next number.
    void update_id(PoseIdCounter& counter, std::optional<int> id = std::nullopt);
    // Advances the three axis filters once with the translation.
    std::array<double, 3> filter(const std::array<double, 3>& translation);

    const std::vector<cv::Point>& keypoints() const { return keypoints_; }
    double confidence() const { return confidence_; }
    const cv::Rect& bbox() const { return bbox_; }
    std::optional<int> id() const { return id_; }

    using TranslationFilter = std::shared_ptr<std::array<OneEuroFilter, 3>>;
    const TranslationFilter& translation_filter() const { return translation_filter_; }
    void take_translation_filter(const TranslationFilter& filter) { translation_filter_ = filter; }

private:
    std::vector<cv::Point> keypoints_;
    double confidence_;
    cv::Rect bbox_;
    std::optional<int> id_;
    TranslationFilter translation_filter_;
};

// The number of keypoints, 0 to 18, on which the two poses agree.
int get_similarity(const Pose& a, const Pose& b, double threshold = 0.5);

// Gives every current pose an id: taken over (with its filters) from the best-matching previous
// pose that agrees on at least `threshold` keypoints, otherwise fresh from the counter.
void propagate_ids(const std::vector<Pose>& previous_poses, std::vector<Pose>& current_poses,
                   PoseIdCounter& counter, int threshold = 3);

}  // namespace vexmoro
