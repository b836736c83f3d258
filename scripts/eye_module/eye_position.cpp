#include "eye_module/eye_position.hpp"

namespace vexmoro {

EyePosition::EyePosition(LandmarkMapPtr raw_eye_data, std::optional<NameSet> used_primitives)
    : _landmarks(std::move(raw_eye_data)), _used_primitives(std::move(used_primitives)) {
    if (_landmarks) _calculate_primitives();
}

void EyePosition::_calculate_primitives() { _calculate_gaze_nose3d(); }

// The detector stores a landmark only when it has a value, so presence is the element test: a frame
// whose pose network found nobody has no "nose3D".
void EyePosition::_calculate_gaze_nose3d() {
    _primitives["gaze"] = get_landmark("eye_gaze").has_value();
    _primitives["nose3d"] = get_landmark("nose3D").has_value();
}

PrimitiveState EyePosition::get_primitive(const std::string& name) const {
    const auto it = _primitives.find(name);
    if (it == _primitives.end()) return std::nullopt;
    return it->second;
}

std::optional<Landmark> EyePosition::get_landmark(const std::string& name) const {
    if (!_landmarks) return std::nullopt;
    const Landmark* landmark = _landmarks->find(name);
    if (!landmark) return std::nullopt;
    return *landmark;
}

NameSet EyePosition::get_primitives_names() const { return _used_primitives.value_or(NameSet{}); }

}  // namespace vexmoro
