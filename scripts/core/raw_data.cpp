#include "core/raw_data.hpp"

#include "common/errors.hpp"

namespace vexmoro {

Value coordinates(std::initializer_list<double> values) {
    ValueList items;
    items.reserve(values.size());
    for (double v : values) items.emplace_back(v);
    return Value::list(std::move(items));
}

Value coordinates(const std::vector<double>& values) {
    ValueList items;
    items.reserve(values.size());
    for (double v : values) items.emplace_back(v);
    return Value::list(std::move(items));
}

void RawData::add_landmark(const std::string& bodypart_name, const std::string& landmark_name,
                           Value coordinates) {
    LandmarkMapPtr map = get_data(bodypart_name);
    if (!map) {
        map = std::make_shared<LandmarkMap>();
        _data.emplace_back(bodypart_name, map);
    }
    map->set(landmark_name, std::move(coordinates));
}

void RawData::combine(const RawData& raw_data) {
    for (const auto& [name, map] : raw_data._data) {
        if (get_data(name)) {
            throw RuntimeError("Attempt to combine two RawData instances that contain the same body parts");
        }
    }
    // Copy the entries first: combining a record with itself must not walk a growing vector.
    auto others = raw_data._data;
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

Value RawData::get_landmark(const std::string& bodypart_name, const std::string& landmark_name) const {
    LandmarkMapPtr map = get_data(bodypart_name);
    if (!map) return Value();
    const Value* found = map->find(landmark_name);
    return found ? *found : Value();
}

}  // namespace vexmoro
