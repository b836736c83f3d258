/*
 * Derives yes-or-no primitives, such as a folded or pinched finger, from the landmarks of one
 * hand. The constructor reads the sensitivities, sets the hand-dependent threshold and then
 * calculates the requested primitives; get_primitive() calculates others when first asked. Names
 * are resolved through a table of calculators, and each calculator stores its answer in
 * _primitives or leaves it out when a landmark is missing. Distances are compared with each other
 * or divided by the palm's size, so that the answers depend less on how near the hand is.
 */
#include "hand_module/hand_position.hpp"

#include <cmath>
#include <functional>

#include "common/errors.hpp"
#include "hand_module/hand_points.hpp"
#include "tools/config.hpp"

namespace vexmoro {

struct HandPosition::Calculator {
    std::string name;
    std::function<void(const HandPosition&)> run;
};

// The single list of valid primitives: a new one needs an entry here, and primitive_names() then
// picks it up in table order. The entries must store under the same name they are listed by, or
// get_primitive() would not find the result. The captured finger pointers refer to string
// literals, so they outlive the loops.
const std::vector<HandPosition::Calculator>& HandPosition::calculators() {
    static const std::vector<Calculator> table = [] {
        std::vector<Calculator> t;
        t.push_back({"palm_facing_camera", [](const HandPosition& p) { p._calculate_palm_facing_camera(); }});
        t.push_back({"hand_closed", [](const HandPosition& p) { p._calculate_hand_closed(); }});
        for (const char* finger : {"index", "middle", "ring"})
            t.push_back({std::string(finger) + "_pulldown", [finger](const HandPosition& p) { p._calculate_pulldown(finger); }});
        t.push_back({"index_scissor", [](const HandPosition& p) { p._calculate_scissor("index", "middle_tip"); }});
        t.push_back({"thumb_scissor", [](const HandPosition& p) { p._calculate_scissor("thumb", "index_base"); }});
        static const char* const fingers[] = {"thumb", "index", "middle", "ring", "pinky"};
        for (const char* finger : fingers)
            t.push_back({std::string(finger) + "_folded", [finger](const HandPosition& p) { p._calculate_folded(finger); }});
        for (const char* finger : fingers)
            t.push_back({std::string(finger) + "_stretched", [finger](const HandPosition& p) { p._calculate_stretched(finger); }});
        for (const char* finger : fingers)
            t.push_back({std::string(finger) + "_pinched", [finger](const HandPosition& p) { p._calculate_pinched(finger); }});
        return t;
    }();
    return table;
}

const std::vector<std::string>& HandPosition::primitive_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& c : calculators()) out.push_back(c.name);
        return out;
    }();
    return names;
}

// The pointer refers into the static table and stays valid for the rest of the program; nullptr
// means that the name is unknown.
const HandPosition::Calculator* HandPosition::find_calculator(const std::string& name) {
    for (const auto& c : calculators())
        if (c.name == name) return &c;
    return nullptr;
}

double dist(const Landmark& a, const Landmark& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// ---- Construction --------------------------------------------------------------------------------

HandPosition::HandPosition(LandmarkMapPtr raw_hand_data, std::optional<NameSet> used_primitives)
    : _landmarks(std::move(raw_hand_data)) {
    // Read at every construction, so a setting changed at run time acts from the next frame.
    auto& config = Config::getinstance();
    _pinch_sensitivity = config.get_data("modules/hand/position_pinch_sensitivity").as_float();
    _scissor_sensitivity = config.get_data("modules/hand/position_scissor_sensitivity").as_float();
    _threshold_distance = config.get_data("modules/hand/position_threshold_distance").as_float();
    // Without a given set, every primitive in the table is calculated, in table order.
    if (used_primitives) {
        _used_primitives = std::move(*used_primitives);
        _used_in_order.assign(_used_primitives.begin(), _used_primitives.end());
    } else {
        _used_in_order = primitive_names();
        _used_primitives.insert(_used_in_order.begin(), _used_in_order.end());
    }
    // Without landmarks nothing is calculated, and get_primitive() answers nullopt for any name.
    if (_landmarks) _calculate_primitives();
}

void HandPosition::_calculate_primitives() {
    // Must come first, because the folded primitives compare against the threshold it sets. With
    // knuckles 0.2 apart the threshold becomes 0.22; if a knuckle is missing, the configured value
    // stays in force.
    _update_threshold_distance();
    for (const auto& name : _used_in_order) _calculate_primitive(name);
}

void HandPosition::_update_threshold_distance() {
    // The folded test's reach scales with the hand: the configured value is only a placeholder.
    if (auto knuckles = _distance("index_base", "pinky_base")) _threshold_distance = 1.1 * *knuckles;
}

void HandPosition::_calculate_primitive(const std::string& name) const {
    const Calculator* calculator = find_calculator(name);
    if (!calculator) throw RuntimeError("Attempth to calculate an invalid primitive for the Hand mosule: " + name);
    calculator->run(*this);
}

// ---- Engine interface ----------------------------------------------------------------------------

PrimitiveState HandPosition::get_primitive(const std::string& name) const {
    if (!_landmarks) return std::nullopt;
    // Covers names outside the requested set, and throws for names not in the table. A primitive
    // whose landmarks are missing never gets an entry, so it is tried again on each request.
    if (!_primitives.count(name)) _calculate_primitive(name);
    auto it = _primitives.find(name);
    if (it == _primitives.end()) return std::nullopt;
    return it->second;
}

// The names requested at construction, including those whose state stayed unknown, but not those
// calculated later on request.
NameSet HandPosition::get_primitives_names() const { return _used_primitives; }

// ---- Geometric queries ---------------------------------------------------------------------------

std::optional<Landmark> HandPosition::get_landmark(const std::string& name) const {
    if (!_landmarks) return std::nullopt;
    return hand::find_point(*_landmarks, name);
}

std::optional<double> HandPosition::_distance(const std::string& a, const std::string& b) const {
    auto pa = get_landmark(a), pb = get_landmark(b);
    if (!pa || !pb) return std::nullopt;
    return dist(*pa, *pb);
}

// The throwing counterpart of _distance(): the landmarks are checked first, so the error can name
// the missing one and the dereference below is valid.
double HandPosition::get_landmarks_distance(const std::string& name1, const std::string& name2) const {
    for (const auto* name : {&name1, &name2})
        if (!get_landmark(*name)) throw RuntimeError("hand landmark missing: " + *name);
    return *_distance(name1, name2);
}

// Perimeter of the triangle of wrist, index knuckle and pinky knuckle, used as the hand's size.
// Sides of 0.25, 0.2 and 0.15 give 0.6.
std::optional<double> HandPosition::_palm_scalar() const {
    auto a = _distance("wrist", "index_base"), b = _distance("wrist", "pinky_base"), c = _distance("pinky_base", "index_base");
    if (!a || !b || !c) return std::nullopt;
    return *a + *b + *c;
}

std::optional<double> HandPosition::get_palm_height() const { return _distance("middle_base", "wrist"); }

// The same sum as _palm_scalar(), but a missing landmark throws instead of giving nullopt.
double HandPosition::get_palm_scalar() const {
    return get_landmarks_distance("wrist", "index_base") + get_landmarks_distance("wrist", "pinky_base") +
           get_landmarks_distance("pinky_base", "index_base");
}

// Compares x alone: a tip at 0.4 over a wrist at 0.5 is tilted left. Equal values count as not
// left, and therefore as right in the method below.
std::optional<bool> HandPosition::get_finger_tilted_left(const std::string& finger_name) const {
    auto wrist = get_landmark("wrist"), tip = get_landmark(finger_name + "_tip");
    if (!wrist || !tip) return std::nullopt;
    return tip->x < wrist->x;
}

std::optional<bool> HandPosition::get_finger_tilted_right(const std::string& finger_name) const {
    auto left = get_finger_tilted_left(finger_name);
    if (!left) return std::nullopt;
    return !*left;
}

// Depth change per unit of height, as a slope and not an angle. A knuckle at y 0.5, z -0.1 over a
// wrist at y 0.8, z 0 gives -0.1 / -0.3, about 0.33.
std::optional<double> HandPosition::get_palm_front_back_tilt() const {
    auto wrist = get_landmark("wrist"), base = get_landmark("middle_base");
    if (!wrist || !base) return std::nullopt;
    return (base->z - wrist->z) / (base->y - wrist->y);
}

// Sideways change per unit of height. For an upright hand the divisor is negative, so a knuckle to
// the right of the wrist gives a negative value: 0.1 / -0.4 = -0.25.
std::optional<double> HandPosition::get_palm_left_right_tilt() const {
    auto wrist = get_landmark("wrist"), base = get_landmark("middle_base");
    if (!wrist || !base) return std::nullopt;
    return (base->x - wrist->x) / (base->y - wrist->y);
}

// ---- Primitive calculators -------------------------------------------------------------------------
// A landmark missing from a map leaves its primitive unknown (the detector always writes them all).

void HandPosition::_store(const std::string& primitive, std::optional<bool> state) const {
    if (state) _primitives[primitive] = *state;
}

void HandPosition::_calculate_palm_facing_camera() const {
    auto normal = get_landmark("palm_normal"), centre = get_landmark("palm_center");
    if (!normal || !centre) return;
    // palm_normal is stored as a point, so subtracting the centre recovers the direction; a
    // negative depth points to the camera.
    _store("palm_facing_camera", normal->z - centre->z < 0);
}

void HandPosition::_calculate_hand_closed() const {
    auto index = get_landmark("index_tip"), thumb = get_landmark("thumb_tip");
    if (!index || !thumb) return;
    // Image y grows downward, so this holds when the index tip is lower in the picture than the
    // thumb tip; the other fingers play no part.
    _store("hand_closed", index->y > thumb->y);
}

// A finger counts as pulled down once its tip is no farther from the wrist than its upper joint.
void HandPosition::_calculate_pulldown(const std::string& finger) const {
    auto tip = _distance("wrist", finger + "_tip"), joint = _distance("wrist", finger + "_upperj");
    if (!tip || !joint) return;
    _store(finger + "_pulldown", *tip <= *joint);
}

// finger2_joint is a full landmark name, while the primitive is named after finger1 alone. A gap
// of 0.03 on a palm scalar of 0.6 gives 0.05, which is compared with the sensitivity.
void HandPosition::_calculate_scissor(const std::string& finger1, const std::string& finger2_joint) const {
    auto d = _distance(finger1 + "_tip", finger2_joint);
    auto scale = _palm_scalar();
    if (!d || !scale) return;
    _store(finger1 + "_scissor", *d / *scale < _scissor_sensitivity);
}

void HandPosition::_calculate_folded(const std::string& finger) const {
    auto tip = _distance(finger + "_tip", "palm_center"), base = _distance(finger + "_base", "palm_center");
    if (!tip || !base) return;
    // Either test is enough: with the tip 0.2 and the base 0.15 from the palm centre, the first
    // fails, but a threshold of 0.22 still makes the finger folded.
    _store(finger + "_folded", *tip < *base || *tip < _threshold_distance);
}

// Judged separately from folded, with other distances, so both can hold for one finger at the same
// time.
void HandPosition::_calculate_stretched(const std::string& finger) const {
    // The thumb bends towards the palm; the other fingers are measured from their own knuckle.
    const std::string anchor = finger == "thumb" ? "palm_center" : finger + "_base";
    auto tip = _distance(finger + "_tip", anchor), joint = _distance(finger + "_upperj", anchor);
    if (!tip || !joint) return;
    _store(finger + "_stretched", *tip > *joint);
}

// Thumb and index measure the same pair of tips, so thumb_pinched and index_pinched agree for a
// given hand.
void HandPosition::_calculate_pinched(const std::string& finger) const {
    // The thumb pinches against the index finger: measured against its own tip it would always hold.
    const std::string other = finger == "thumb" ? "index_tip" : "thumb_tip";
    auto d = _distance(finger + "_tip", other);
    auto scale = _palm_scalar();
    if (!d || !scale) return;
    _store(finger + "_pinched", *d / *scale < _pinch_sensitivity);
}

}  // namespace vexmoro
