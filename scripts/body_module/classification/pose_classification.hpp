#pragma once
// Recorded pose samples (one CSV table per pose class, one folder per exercise mode) and the
// nearest-neighbour classifier that votes for the classes of the 10 samples nearest to a live pose.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "body_module/classification/pose_embedding.hpp"
#include "body_module/classification/pose_sample_index.hpp"

namespace vexmoro {

struct PoseSample {
    std::string name;
    PoseLandmarks landmarks;  // 33 rows
    std::string class_name;
    PoseEmbedding embedding;
};

// Pose class name -> votes among the nearest samples.
using PoseVotes = std::map<std::string, int>;

class PoseClassification {
public:
    static constexpr int kTopN = 10;
    static constexpr float kAxesWeights[3] = {1.0f, 1.0f, 0.2f};

    // Reads and embeds every sample of "no_equipment", then of "equipment". With `used_exercises`,
    // only the files whose stem is in the set. A missing folder, an unreadable file or a bad row
    // fails with a message naming the file (and the row).
    explicit PoseClassification(const std::optional<std::set<std::string>>& used_exercises = std::nullopt);

    // The samples of one mode's folder, embedded. Prints the classes chosen and the sample count.
    std::vector<PoseSample> load_samples(const std::string& exercise_mode, const FullBodyPoseEmbedder& pose_embedder,
                                         const std::optional<std::set<std::string>>& used_exercises);

    // Votes of the 10 samples nearest to the pose among those of `exercise_set` ("equipment"; any
    // other name: "no_equipment"). With `used_primitives`, "idle" is added to that set and only
    // samples of its classes take part. A pose without an embedding (no size) gets no votes.
    PoseVotes operator()(const PoseLandmarks& pose_landmarks, const std::string& exercise_set,
                         std::set<std::string>* used_primitives = nullptr) const;

    // The weighted distance of two embeddings.
    static float distance(const PoseEmbedding& a, const PoseEmbedding& b);

    // Folder of an exercise mode's samples: <root>/data/ml_models/body/<mode>.
    static std::string sample_folder(const std::string& exercise_mode);

    FullBodyPoseEmbedder _pose_embedder;
    std::vector<PoseSample> _no_equipment_pose_samples;
    std::vector<PoseSample> _equipment_pose_samples;
    std::vector<std::string> selected_pose_classes;
    std::vector<std::string> selected_pose_classes_calibrated;

private:
    // The embedding with its components weighted, as the index compares them.
    static PoseSampleIndex::Row weighted(const PoseEmbedding& embedding);
    static PoseSampleIndex build_index(const std::vector<PoseSample>& samples);
    PoseVotes classify(const PoseSampleIndex& index, const PoseEmbedding& live, const std::set<std::string>* used) const;

    PoseSampleIndex _no_equipment_index;
    PoseSampleIndex _equipment_index;
};

}  // namespace vexmoro
