/*
 * Stores a frame's landmarks as a list of body parts in order of arrival, searched by name from
 * the front. Maps are held by shared pointer, so lookups and combined records refer to the same
 * map.
 */
#include "core/raw_data.hpp"

#include "common/errors.hpp"

namespace vexmoro {

void RawData::add_landmark(const std::string& bodypart_name, const std::string& landmark_name,
                           const Landmark& landmark) {
    LandmarkMapPtr map = get_data(bodypart_name);
    if (!map) {
        map = std::make_shared<LandmarkMap>();
        _data.emplace_back(bodypart_name, map);
    }
    map->set(landmark_name, landmark);
}

void RawData::combine(const RawData& raw_data) {
    // All names are checked before anything is appended, so a clash leaves this record as it was.
    for (const auto& [name, map] : raw_data._data) {
        if (get_data(name)) {
            throw RuntimeError("Attempt to combine two RawData instances that contain the same body parts");
        }
    }
    // Copy the entries first: combining a record with itself must not walk a growing vector.
    auto others = raw_data._data;
    // Only the pointers are copied: a landmark added later to such a body part through either
    // record appears in both.
    for (auto& entry : others) _data.push_back(std::move(entry));
}

std::vector<std::string> RawData::get_bodyparts() const {
    std::vector<std::string> names;
    names.reserve(_data.size());
    for (const auto& entry : _data) names.push_back(entry.first);
    return names;
}

LandmarkMapPtr RawData::get_data(const std::string& bodypart_name) const {
    for (const auto& [name, map] : _data) {
        if (name == bodypart_name) return map;
    }
    return nullptr;
}

std::optional<Landmark> RawData::get_landmark(const std::string& bodypart_name,
                                              const std::string& landmark_name) const {
    LandmarkMapPtr map = get_data(bodypart_name);
    if (!map) return std::nullopt;
    const Landmark* found = map->find(landmark_name);
    if (!found) return std::nullopt;
    // Returns a copy, so the result does not depend on the map staying unchanged.
    return *found;
}

}  // namespace vexmoro
