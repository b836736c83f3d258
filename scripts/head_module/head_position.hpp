#pragma once
// The state of the head in one frame: facial primitives from the face measures against the
// per-user thresholds of "modules/head", the nose point, and where the nose stands against the
// nose box of "events/nose_tracking/".
#include <map>
#include <optional>
#include <string>

#include "common/value.hpp"
#include "core/position.hpp"
#include "core/raw_data.hpp"

namespace vexmoro {

class HeadPosition : public Position {
public:
    // Every primitive the head position computes.
    static const NameSet& primitive_names();

    // `raw_data`: the head's landmark map, nullptr when no face was found. Missing thresholds or
    // nose-box settings fail with the configuration's KeyError.
    HeadPosition(LandmarkMapPtr raw_data, std::optional<NameSet> used_primitives = std::nullopt);

    PrimitiveState get_primitive(const std::string& name) const override;
    std::optional<Landmark> get_landmark(const std::string& name) const override;
    // The used set given at construction (every primitive when none was given).
    NameSet get_primitives_names() const override;

    const ValueMap& get_biometrics() const { return _biometrics; }

private:
    void _calculate_primitives();
    void _calculate_smiling();
    void _calculate_open_mouth();
    void _calculate_fish_face();
    void _calculate_eye_brow();
    void _calculate_eye_close();
    void _calculate_turn_left();
    void _calculate_turn_right();
    void _calculate_right_rotation();
    void _calculate_rotation_left();
    void _calculate_nose_point();
    void _calculate_nose_rlup();

    // The biometric as a number; nullopt when missing or none (its primitive stays uncomputed).
    std::optional<double> _biometric(const std::string& name) const;
    double _threshold(const std::string& key) const;

    LandmarkMapPtr _landmarks;
    std::optional<NameSet> _used_primitives;
    std::map<std::string, bool> _primitives;
    ValueMap _biometrics;
    Value _calibration_metrics;
};

}  // namespace vexmoro
