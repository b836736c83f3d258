#pragma once
// The four landmark networks the benchmarks run on their own: file stem under the models folder,
// input shape and the outputs read.
#include <cstdint>
#include <string>
#include <vector>

namespace vexmoro::bench {

struct LandmarkModel {
    const char* stem;
    std::vector<int64_t> shape;
    std::vector<std::string> outputs;
};

inline const std::vector<LandmarkModel>& landmark_models() {
    static const std::vector<LandmarkModel> models = {
        {"hand/palm_detection_full", {1, 3, 192, 192}, {"Identity", "Identity_1"}},
        {"hand/hand_landmark_full", {1, 3, 224, 224}, {"Identity", "Identity_1", "Identity_2", "Identity_3"}},
        {"body/pose_detection", {1, 3, 224, 224}, {"Identity", "Identity_1"}},
        {"body/pose_landmark_full", {1, 3, 256, 256}, {"Identity", "Identity_1", "Identity_3", "Identity_4"}},
    };
    return models;
}

}  // namespace vexmoro::bench
