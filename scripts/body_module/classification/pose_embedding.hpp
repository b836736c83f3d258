#pragma once
// The pose embedding the nearest-neighbour classifier compares: 19 difference vectors between body
// landmarks (or midpoints of two), after the pose is moved to its hip centre and scaled to a common
// size. Recorded samples and the live pose go through the same embedder.
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vexmoro {

// One row per landmark (x, y, z), the 33 pose landmarks first in the pose tracker's order; further
// rows may follow (they count only towards the pose size).
using PoseLandmarks = std::vector<std::array<float, 3>>;

inline constexpr int kEmbeddingRows = 19;
using PoseEmbedding = std::array<std::array<float, 3>, kEmbeddingRows>;

class FullBodyPoseEmbedder {
public:
    FullBodyPoseEmbedder();

    // The pose's embedding; none when the pose has no size (every landmark on one point in x and
    // y, or values that are not finite), since such a pose cannot be scaled. Throws IndexError when
    // the array has fewer than the 29 rows up to the right ankle.
    std::optional<PoseEmbedding> operator()(const PoseLandmarks& landmarks) const;

    // Steps, public for tests.
    std::optional<PoseLandmarks> _normalisation(const PoseLandmarks& landmarks) const;
    float _get_pose_size(const PoseLandmarks& landmarks, float torso_size_factor) const;
    PoseEmbedding _convert_to_vector(const PoseLandmarks& landmarks) const;

    float _torso_size_factor;
    std::vector<std::string> _landmark_names;

private:
    int _row(const std::string& name) const;
    std::array<float, 3> _get_average(const PoseLandmarks& landmarks, const std::string& name_from,
                                      const std::string& name_to) const;
    std::array<float, 3> _get_distance_by_name(const PoseLandmarks& landmarks, const std::string& name_from,
                                               const std::string& name_to) const;
};

}  // namespace vexmoro
