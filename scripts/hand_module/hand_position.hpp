#pragma once
// The state of one hand in one frame: 22 finger and palm primitives computed from the hand's
// landmarks, and the geometric queries the hand events ask (distances, palm height and scale,
// finger and palm tilts). Coordinates are used as stored: x, y fractions of the mirrored frame,
// z the tracker's relative depth; a zero denominator gives infinity or not-a-number, never an error.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/landmark.hpp"
#include "common/value.hpp"
#include "core/position.hpp"
#include "core/raw_data.hpp"

namespace vexmoro {

class HandPosition : public Position {
public:
    // The 22 primitive names, in table order.
    static const std::vector<std::string>& primitive_names();

    // `raw_hand_data`: the hand's landmark map, nullptr when the hand was not found. Reads
    // "modules/hand/position_pinch_sensitivity", "..._scissor_sensitivity" and
    // "..._threshold_distance" at every construction (KeyError when missing). Computes the used
    // primitives (all 22 when nullopt); a name outside the table fails with RuntimeError when the
    // hand has landmarks.
    explicit HandPosition(LandmarkMapPtr raw_hand_data, std::optional<NameSet> used_primitives = std::nullopt);

    // True, false, or nullopt without landmarks. A primitive not computed at construction is
    // computed on its first request and kept; an unknown name fails with RuntimeError.
    PrimitiveState get_primitive(const std::string& name) const override;
    // The named point; nullopt when absent or when the position has no landmarks.
    std::optional<Landmark> get_landmark(const std::string& name) const override;
    NameSet get_primitives_names() const override;

    // ---- Geometric queries ----
    // Distance over x, y and z; RuntimeError naming the landmark when one is missing.
    double get_landmarks_distance(const std::string& name1, const std::string& name2) const;
    // Distance from middle_base to wrist: grows as the hand nears the camera.
    std::optional<double> get_palm_height() const;
    // Perimeter of the triangle wrist, index_base, pinky_base; RuntimeError when one is missing.
    double get_palm_scalar() const;
    // Whether the finger's tip lies left of the wrist (strictly); right is its negation.
    std::optional<bool> get_finger_tilted_left(const std::string& finger_name) const;
    std::optional<bool> get_finger_tilted_right(const std::string& finger_name) const;
    // dz / dy and dx / dy of middle_base minus wrist.
    std::optional<double> get_palm_front_back_tilt() const;
    std::optional<double> get_palm_left_right_tilt() const;

    double threshold_distance() const { return _threshold_distance; }

private:
    struct Calculator;
    static const std::vector<Calculator>& calculators();
    static const Calculator* find_calculator(const std::string& name);

    void _calculate_primitives();
    void _calculate_primitive(const std::string& name) const;
    void _update_threshold_distance();

    // Distance between two landmarks; nullopt when one is missing (its primitive stays unknown).
    std::optional<double> _distance(const std::string& a, const std::string& b) const;
    std::optional<double> _palm_scalar() const;
    void _store(const std::string& primitive, std::optional<bool> state) const;
    void _calculate_palm_facing_camera() const;
    void _calculate_hand_closed() const;
    void _calculate_pulldown(const std::string& finger) const;
    void _calculate_scissor(const std::string& finger1, const std::string& finger2_joint) const;
    void _calculate_folded(const std::string& finger) const;
    void _calculate_stretched(const std::string& finger) const;
    void _calculate_pinched(const std::string& finger) const;

    double _pinch_sensitivity = 0;
    double _scissor_sensitivity = 0;
    double _threshold_distance = 0;
    LandmarkMapPtr _landmarks;
    NameSet _used_primitives;
    std::vector<std::string> _used_in_order;
    mutable std::map<std::string, bool> _primitives;
};

// Euclidean distance of two points over x, y and z.
double dist(const Landmark& a, const Landmark& b);

}  // namespace vexmoro
