/*
 * Turns landmark rows into a scale-independent set of difference vectors. The call operator checks
 * the row count, has the pose centred and scaled, and only then builds the vectors, so an
 * unscalable pose ends as an empty result. Landmarks are looked up by name, and a name's position
 * in the list is its row in the pose. The methods are const and work on a copy of the pose, so the
 * caller's landmarks stay as they were.
 */
#include "body_module/classification/pose_embedding.hpp"

#include <algorithm>
#include <cmath>

#include "common/errors.hpp"

namespace vexmoro {

namespace {

using Point = std::array<float, 3>;

// The vector points from the first argument to the second, so swapping the names of a pair flips
// the sign of its embedding row.
Point difference(const Point& from, const Point& to) { return {to[0] - from[0], to[1] - from[1], to[2] - from[2]}; }

// The rows the embedding reads: the last is the right ankle.
constexpr int kRowsNeeded = 29;

}  // namespace

// The order is the data: each name's index is the landmark row it reads, for example "left_hip" is
// row 23 and "right_ankle" row 28.
FullBodyPoseEmbedder::FullBodyPoseEmbedder()
    : _torso_size_factor(2.5f),
      _landmark_names{"nose",          "left_eye_inner",  "left_eye",        "left_eye_outer",   "right_eye_inner",
                      "right_eye",     "right_eye_outer", "left_ear",        "right_ear",        "mouth_left",
                      "mouth_right",   "left_shoulder",   "right_shoulder",  "left_elbow",       "right_elbow",
                      "left_wrist",    "right_wrist",     "left_pinky_1",    "right_pinky_1",    "left_index_1",
                      "right_index_1", "left_thumb_2",    "right_thumb_2",   "left_hip",         "right_hip",
                      "left_knee",     "right_knee",      "left_ankle",      "right_ankle",      "left_heel",
                      "right_heel",    "left_foot_index", "right_foot_index"} {}

// A linear search; a name absent from the list gives the list's length, 33, so callers must use
// the exact spellings.
int FullBodyPoseEmbedder::_row(const std::string& name) const {
    return static_cast<int>(std::find(_landmark_names.begin(), _landmark_names.end(), name) - _landmark_names.begin());
}

std::optional<PoseEmbedding> FullBodyPoseEmbedder::operator()(const PoseLandmarks& landmarks) const {
    if (landmarks.size() < static_cast<std::size_t>(kRowsNeeded))
        throw IndexError("a pose needs at least " + std::to_string(kRowsNeeded) + " landmark rows, got " +
                         std::to_string(landmarks.size()));
    const std::optional<PoseLandmarks> normalised = _normalisation(landmarks);
    if (!normalised) return std::nullopt;
    return _convert_to_vector(*normalised);
}

std::optional<PoseLandmarks> FullBodyPoseEmbedder::_normalisation(const PoseLandmarks& landmarks) const {
    PoseLandmarks out = landmarks;
    const Point centre = _get_average(out, "left_hip", "right_hip");
    // The centre was taken before this loop, so shifting the hip rows does not move it midway.
    for (auto& row : out)
        for (int c = 0; c < 3; ++c) row[c] -= centre[c];
    const float size = _get_pose_size(out, _torso_size_factor);
    // A pose without size would divide by zero; non-finite input has no size either.
    if (!(size > 0) || !std::isfinite(size)) return std::nullopt;
    // One factor serves all three axes, though the size comes from x and y alone, which keeps the
    // proportions of the pose.
    for (auto& row : out)
        for (int c = 0; c < 3; ++c) row[c] = row[c] / size * 100.0f;
    // The size check does not cover everything: z plays no part in the size, the maximum there
    // passes over a NaN distance, and dividing by a tiny size can overflow.
    for (const auto& row : out)
        for (float v : row)
            if (!std::isfinite(v)) return std::nullopt;
    return out;
}

float FullBodyPoseEmbedder::_get_pose_size(const PoseLandmarks& landmarks, float torso_size_factor) const {
    const Point hips = _get_average(landmarks, "left_hip", "right_hip");
    const Point shoulders = _get_average(landmarks, "left_shoulder", "right_shoulder");
    const float torso_size = std::hypot(shoulders[0] - hips[0], shoulders[1] - hips[1]);
    float max_dist = 0;
    // Every row counts here, including any after the 33 named ones.
    for (const auto& row : landmarks) max_dist = std::max(max_dist, std::hypot(row[0] - hips[0], row[1] - hips[1]));
    // With a torso of 0.25 and a farthest landmark at 0.5, the factor 2.5 gives 0.625, which wins;
    // the shoulder midpoint then lies 40 units from the hips after scaling. An outstretched limb
    // at 0.8 would win instead.
    return std::max(torso_size * torso_size_factor, max_dist);
}

Point FullBodyPoseEmbedder::_get_average(const PoseLandmarks& landmarks, const std::string& name_from,
                                         const std::string& name_to) const {
    const Point& a = landmarks.at(static_cast<std::size_t>(_row(name_from)));
    const Point& b = landmarks.at(static_cast<std::size_t>(_row(name_to)));
    return {(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f, (a[2] + b[2]) * 0.5f};
}

Point FullBodyPoseEmbedder::_get_distance_by_name(const PoseLandmarks& landmarks, const std::string& name_from,
                                                  const std::string& name_to) const {
    return difference(landmarks.at(static_cast<std::size_t>(_row(name_from))),
                      landmarks.at(static_cast<std::size_t>(_row(name_to))));
}

PoseEmbedding FullBodyPoseEmbedder::_convert_to_vector(const PoseLandmarks& landmarks) const {
    // The ankle-to-ankle pair is listed twice on purpose: it weighs double in every comparison.
    static const std::pair<const char*, const char*> kPairs[kEmbeddingRows - 1] = {
        {"left_hip", "left_knee"},           {"right_hip", "right_knee"},       {"left_knee", "left_ankle"},
        {"right_knee", "right_ankle"},       {"left_shoulder", "left_knee"},    {"right_shoulder", "right_knee"},
        {"left_ankle", "right_ankle"},       {"left_shoulder", "left_elbow"},   {"right_shoulder", "right_elbow"},
        {"left_elbow", "left_knee"},         {"right_elbow", "right_knee"},     {"left_hip", "left_ankle"},
        {"right_hip", "right_ankle"},        {"left_shoulder", "left_ankle"},   {"right_shoulder", "right_ankle"},
        {"left_shoulder", "right_shoulder"}, {"left_knee", "right_knee"},       {"left_ankle", "right_ankle"},
    };
    PoseEmbedding out;
    out[0] = difference(_get_average(landmarks, "left_hip", "right_hip"),
                        _get_average(landmarks, "left_shoulder", "right_shoulder"));
    // Row 0 holds the torso vector, so pair i lands in row i + 1. Samples and live poses are
    // compared row by row, so both need the same pair order.
    for (int i = 0; i < kEmbeddingRows - 1; ++i)
        out[static_cast<std::size_t>(i + 1)] = _get_distance_by_name(landmarks, kPairs[i].first, kPairs[i].second);
    return out;
}

}  // namespace vexmoro
