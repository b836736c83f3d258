#pragma once
// The state of the eyes in one frame: "gaze" and "nose3d", true when the detector found a gaze
// vector, resp. a 3D nose point; the landmarks are handed on as the detector stored them.
#include <map>
#include <optional>
#include <string>

#include "core/position.hpp"

namespace vexmoro {

class EyePosition : public Position {
public:
    // `raw_eye_data`: the landmark map of body part "eye", nullptr when no face was found.
    EyePosition(LandmarkMapPtr raw_eye_data, std::optional<NameSet> used_primitives = std::nullopt);

    PrimitiveState get_primitive(const std::string& name) const override;
    std::optional<Landmark> get_landmark(const std::string& name) const override;
    // The names given at construction: the primitives in use, not those computed.
    NameSet get_primitives_names() const override;

private:
    void _calculate_primitives();
    void _calculate_gaze_nose3d();

    LandmarkMapPtr _landmarks;
    std::optional<NameSet> _used_primitives;
    std::map<std::string, bool> _primitives;
};

}  // namespace vexmoro
