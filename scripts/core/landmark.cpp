/*
 * Keeps named landmarks in a plain vector, so each lookup is a linear scan by name and iteration
 * follows insertion order.
 */
#include "core/landmark.hpp"

namespace vexmoro {

void LandmarkMap::set(const std::string& name, const Landmark& landmark) {
    for (auto& entry : entries_) {
        if (entry.first == name) {
            entry.second = landmark;
            return;
        }
    }
    entries_.emplace_back(name, landmark);
}

const Landmark* LandmarkMap::find(const std::string& name) const {
    for (const auto& entry : entries_) {
        // The pointer leads into entries_, so setting a new name later can leave it dangling.
        if (entry.first == name) return &entry.second;
    }
    return nullptr;
}

std::vector<std::string> LandmarkMap::keys() const {
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& entry : entries_) names.push_back(entry.first);
    return names;
}

}  // namespace vexmoro
