/*
 * Collects the finished landmark requests and turns each flat output into a list of points.
 */
#include "eye_module/core/landmarks_detector.hpp"

#include "common/errors.hpp"

namespace vexmoro::gaze {

std::vector<LandMarkResult> LandmarksDetector::get_landmarks() {
    std::vector<LandMarkResult> records;
    for (const auto& map : get_outputs()) {
        auto it = map->find(output_blob);
        if (it == map->end()) throw KeyError("'" + output_blob + "'");
        const std::vector<float>& values = it->second.data;
        if (values.size() % 2)
            throw ValueError("the landmark output " + output_blob + " has " + std::to_string(values.size()) +
                             " values, which do not pair into points");
        std::vector<cv::Point2f> points;
        // The values 0.3, 0.4, 0.5, 0.4 become (0.3, 0.4) and (0.5, 0.4). Fewer than ten values
        // make the LandMarkResult constructor fail.
        for (size_t i = 0; i < values.size(); i += 2) points.emplace_back(values[i], values[i + 1]);
        records.emplace_back(std::move(points));
    }
    return records;
}

}  // namespace vexmoro::gaze
