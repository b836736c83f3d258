/*
 * Keeps the latest frames' votes and averages them per class with weights that shrink with age.
 */
#include "body_module/classification/classification_smoothing.hpp"

#include <set>

namespace vexmoro {

PoseScores EMASmoothing::operator()(const PoseVotes& data) {
    window_data.push_front(data);
    while (window_data.size() > static_cast<std::size_t>(window_size)) window_data.pop_back();
    std::set<std::string> keys;
    for (const auto& votes : window_data)
        for (const auto& entry : votes) keys.insert(entry.first);
    PoseScores smoothed;
    for (const auto& key : keys) {
        double factor = 1.0, top_sum = 0.0, bottom_sum = 0.0;
        for (const auto& votes : window_data) {
            auto found = votes.find(key);
            const double value = found == votes.end() ? 0.0 : found->second;
            // With alpha 0.3 the weights are 1, 0.7, 0.49 and so on: 10 votes now and 0 before
            // give 10 / 1.7 = 5.88. Dividing by the weights' sum suits a partly filled window too.
            top_sum += factor * value;
            bottom_sum += factor;
            factor *= (1.0 - alpha);
        }
        smoothed[key] = top_sum / bottom_sum;
    }
    return smoothed;
}

}  // namespace vexmoro
