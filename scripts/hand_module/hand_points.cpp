/*
 * Reads and writes single hand points in the engine's records, returning copies on lookup.
 */
#include "hand_module/hand_points.hpp"

namespace vexmoro::hand {

std::optional<Landmark> find_point(const LandmarkMap& landmarks, const std::string& name) {
    const Landmark* found = landmarks.find(name);
    if (!found) return std::nullopt;
    return *found;
}

// A body part without a map and a name missing from its map both give nullopt, so callers need one
// check.
std::optional<Landmark> find_point(const RawData& raw_data, const std::string& bodypart, const std::string& name) {
    LandmarkMapPtr map = raw_data.get_data(bodypart);
    if (!map) return std::nullopt;
    return find_point(*map, name);
}

void add_point(RawData& raw_data, const std::string& bodypart, const std::string& name, const Landmark& point) {
    raw_data.add_landmark(bodypart, name, point);
}

}  // namespace vexmoro::hand
