#include "hand_module/hand_points.hpp"

namespace vexmoro::hand {

namespace {
std::optional<Landmark> from_value(const Value* v) {
    if (!v || !(v->is_list() || v->is_tuple())) return std::nullopt;
    const ValueList& items = v->as_list();
    if (items.size() != 3) return std::nullopt;
    for (const auto& item : items)
        if (!item.is_number()) return std::nullopt;
    return Landmark{items[0].as_float(), items[1].as_float(), items[2].as_float()};
}
}  // namespace

std::optional<Landmark> find_point(const LandmarkMap& landmarks, const std::string& name) {
    return from_value(landmarks.find(name));
}

std::optional<Landmark> find_point(const RawData& raw_data, const std::string& bodypart, const std::string& name) {
    LandmarkMapPtr map = raw_data.get_data(bodypart);
    if (!map) return std::nullopt;
    return find_point(*map, name);
}

void add_point(RawData& raw_data, const std::string& bodypart, const std::string& name, const Landmark& point) {
    raw_data.add_landmark(bodypart, name, coordinates({point.x, point.y, point.z}));
}

Value point_value(const Landmark& point) { return coordinates({point.x, point.y, point.z}); }

}  // namespace vexmoro::hand
