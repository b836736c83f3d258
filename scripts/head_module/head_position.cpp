/*
 * Turns one frame's head points into named yes/no primitives. The constructor reads the
 * thresholds, has HeadBiometrics measure the face, keeps the measures and compares each with its
 * threshold; the nose primitives instead compare the normalised nose point with a box from the
 * settings. After that the object only answers queries. A measure that has no value leaves its
 * primitive out of the map, so a query can tell "not computed" from false.
 */
#include "head_module/head_position.hpp"

#include "common/errors.hpp"
#include "head_module/head_biometrics.hpp"
#include "tools/config.hpp"

namespace vexmoro {

const NameSet& HeadPosition::primitive_names() {
    static const NameSet names{"smiling",    "open_mouth", "fish_face",   "raise_eye_brow", "eyes_close",
                               "turn_left",  "turn_right", "rotate_right", "rotate_left",    "nose_point",
                               "nose_right", "nose_left",  "nose_up",      "nose_down"};
    return names;
}

HeadPosition::HeadPosition(LandmarkMapPtr raw_data, std::optional<NameSet> used_primitives)
    : _landmarks(std::move(raw_data)), _used_primitives(std::move(used_primitives)) {
    // Read at every construction: a threshold changed at run time acts from the next frame.
    _calibration_metrics = Config::getinstance().get_data("modules/head");
    // The parameter has been moved from, so the member is tested. Without a face the primitives
    // stay empty and each query for one gives nullopt.
    if (!_landmarks) return;
    HeadBiometrics biometrics(_landmarks);
    // A copy, because the measuring object ends with this constructor.
    _biometrics = biometrics.get_biometrics();
    _calculate_primitives();
}

PrimitiveState HeadPosition::get_primitive(const std::string& name) const {
    auto it = _primitives.find(name);
    if (it == _primitives.end()) return std::nullopt;
    return it->second;
}

std::optional<Landmark> HeadPosition::get_landmark(const std::string& name) const {
    if (!_landmarks) return std::nullopt;
    const Landmark* found = _landmarks->find(name);
    if (!found) return std::nullopt;
    return *found;
}

NameSet HeadPosition::get_primitives_names() const {
    return _used_primitives ? *_used_primitives : primitive_names();
}

std::optional<double> HeadPosition::_biometric(const std::string& name) const {
    const Value* value = _biometrics.find(name);
    if (!value || value->is_none()) return std::nullopt;
    return value->as_float();
}

double HeadPosition::_threshold(const std::string& key) const {
    // As a setting, so a threshold that is no number names its place in the configuration.
    return Setting(_calibration_metrics, Config::getinstance().get_editor().get_path(), "modules/head")[key].as_float();
}

// The thresholds and measures must be in place before this runs. Each step writes primitives of
// its own, so the steps do not depend on one another's order.
void HeadPosition::_calculate_primitives() {
    _calculate_smiling();
    _calculate_open_mouth();
    _calculate_fish_face();
    _calculate_eye_brow();
    _calculate_eye_close();
    _calculate_turn_left();
    _calculate_turn_right();
    _calculate_right_rotation();
    _calculate_rotation_left();
    _calculate_nose_point();
    _calculate_nose_rlup();
}

void HeadPosition::_calculate_smiling() {
    const auto mouth_width_ratio = _biometric("mouth_width_ratio");
    const auto mar = _biometric("mar");
    if (!mouth_width_ratio || !mar) return;
    // A NaN ratio fails the comparison too and so counts as not smiling.
    if (!(*mouth_width_ratio >= _threshold("smiling"))) {
        _primitives["smiling"] = false;
        return;
    }
    // A wide mouth is a smile only while it is not open. At exactly the open_mouth threshold both
    // comparisons hold, so smiling and open_mouth can be true together.
    _primitives["smiling"] = *mar <= _threshold("open_mouth");
}

void HeadPosition::_calculate_open_mouth() {
    if (auto mar = _biometric("mar")) _primitives["open_mouth"] = *mar >= _threshold("open_mouth");
}

void HeadPosition::_calculate_fish_face() {
    if (auto ratio = _biometric("mouth_width_ratio")) _primitives["fish_face"] = *ratio <= _threshold("fish_face");
}

void HeadPosition::_calculate_eye_brow() {
    if (auto distance = _biometric("distance_bw_eye_and_eyebrows"))
        _primitives["raise_eye_brow"] = *distance >= _threshold("raise_eyebrow");
}

void HeadPosition::_calculate_eye_close() {
    if (auto ear = _biometric("ear")) _primitives["eyes_close"] = *ear <= _threshold("eyes_close");
}

void HeadPosition::_calculate_turn_left() {
    // The same ratio serves both turns, low for left and high for right. With thresholds of 0.6
    // and 1.6, for example, a ratio of 1 sets both primitives to false.
    if (auto ratio = _biometric("head_turn_ratio")) _primitives["turn_left"] = *ratio <= _threshold("turn_left");
}

void HeadPosition::_calculate_turn_right() {
    if (auto ratio = _biometric("head_turn_ratio")) _primitives["turn_right"] = *ratio >= _threshold("turn_right");
}

void HeadPosition::_calculate_right_rotation() {
    // This slope is stored with the opposite sign to the left eye's, which is why both rotations
    // can test with "at most". A slope left out because the eye corners share their x leaves the
    // primitive uncomputed.
    if (auto slope = _biometric("slope_of_right_eye")) _primitives["rotate_right"] = *slope <= _threshold("rotate_right");
}

// The mirror of "rotate_right": the other eye's slope rises when the head rolls the other way.
void HeadPosition::_calculate_rotation_left() {
    if (auto slope = _biometric("slope_of_left_eye")) _primitives["rotate_left"] = *slope <= _threshold("rotate_left");
}

// True whenever there is a face: the primitive only tells that the point exists, and its
// coordinates come from get_landmark().
void HeadPosition::_calculate_nose_point() { _primitives["nose_point"] = true; }

void HeadPosition::_calculate_nose_rlup() {
    const Landmark* nose = _landmarks->find("nose_point");
    if (!nose) throw KeyError("nose_point");  // the detector always adds it with the face
    const double x = nose->x;
    const double y = nose->y;
    auto& config = Config::getinstance();
    const double size = config.get_data("events/nose_tracking/nose_box_percentage_size").as_float();
    const double centre_x = config.get_data("events/nose_tracking/nose_box_centre_X").as_float();
    const double centre_y = config.get_data("events/nose_tracking/nose_box_centre_Y").as_float();
    // The size is the distance from the centre to each edge, not the full width. With a centre of
    // 0.5 and a size of 0.1 the box spans 0.4 to 0.6: x 0.35 sets nose_right, and x 0.4 sets
    // neither side. The axes are tested apart, so nose_right and nose_up can both hold. Image y
    // grows downwards, hence the smaller y is up.
    _primitives["nose_right"] = x < centre_x - size;
    _primitives["nose_left"] = x > centre_x + size;
    _primitives["nose_up"] = y < centre_y - size;
    _primitives["nose_down"] = y > centre_y + size;
}

}  // namespace vexmoro
