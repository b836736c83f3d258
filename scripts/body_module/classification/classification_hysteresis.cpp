#include "body_module/classification/classification_hysteresis.hpp"

namespace vexmoro {

std::map<std::string, bool> ClassificationHysteresis::operator()(const PoseScores& scores, double entry_threshold,
                                                                 double exit_threshold, bool may_enter) {
    std::map<std::string, bool> in;
    if (exit_threshold >= entry_threshold) {
        // No band between the two: every class stands on its own score.
        current.clear();
        for (const auto& [name, score] : scores) in[name] = may_enter && score > entry_threshold;
        return in;
    }
    auto found = scores.find(current);
    if (found == scores.end() || found->second <= exit_threshold) current.clear();
    // Above the entry threshold, the highest score wins; it takes over from the current class.
    const std::string* best = nullptr;
    double best_score = entry_threshold;
    for (const auto& [name, score] : scores)
        if (score > best_score) {
            best = &name;
            best_score = score;
        }
    if (best && may_enter) current = *best;
    for (const auto& [name, score] : scores) in[name] = name == current;
    return in;
}

}  // namespace vexmoro
