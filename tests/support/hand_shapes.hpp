#pragma once
// Hand landmark maps for tests: the open left hand recorded from a real photograph
// (fixtures/hand/open_hand_left.json) and shapes made from it by moving joints. A shape keeps
// its derived palm_center and palm_normal in step with the joints they come from.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "core/landmark.hpp"
#include "core/raw_data.hpp"
#include "hand_module/hand_points.hpp"

namespace vexmoro::testing {

class HandShape {
public:
    // The recorded open left hand, palm to the camera, fingers up.
    static HandShape open_left() {
        HandShape shape;
        shape.label = "Left";
        const Value doc = read_json_file(std::string(VEXMORO_FIXTURES) + "/hand/open_hand_left.json");
        for (const auto& [name, v] : doc.as_map().at("landmarks").as_map())
            shape.points.emplace_back(name, Landmark{v[0].as_float(), v[1].as_float(), v[2].as_float()});
        // The recorded derived points carry six decimals; recomputed, they follow the joints exactly.
        return shape.derive();
    }

    Landmark& at(const std::string& name) {
        for (auto& [n, p] : points)
            if (n == name) return p;
        throw std::out_of_range(name);
    }
    const Landmark& at(const std::string& name) const { return const_cast<HandShape*>(this)->at(name); }

    HandShape& set(const std::string& name, double x, double y, double z) {
        at(name) = Landmark{x, y, z};
        return derive();
    }
    // Puts one joint where another is (plus an offset).
    HandShape& move_onto(const std::string& name, const std::string& target, double dx = 0, double dy = 0) {
        const Landmark t = at(target);
        return set(name, t.x + dx, t.y + dy, t.z);
    }
    // Every joint moved by (dx, dy) and scaled by `scale` about the palm centre.
    HandShape& moved(double dx, double dy, double scale = 1) {
        const Landmark c = at("palm_center");
        for (auto& [n, p] : points) p = Landmark{c.x + (p.x - c.x) * scale + dx, c.y + (p.y - c.y) * scale + dy, p.z * scale};
        return derive();
    }
    // The same hand seen in the mirror: the other label, palm still to the camera.
    HandShape mirrored() const {
        HandShape out = *this;
        out.label = label == "Left" ? "Right" : "Left";
        for (auto& [n, p] : out.points) p.x = 1 - p.x;
        out.derive();
        return out;
    }
    // The same hand with its back to the camera: mirrored about the palm centre, same label.
    HandShape& turned_away() {
        const double cx = at("palm_center").x;
        for (auto& [n, p] : points) p.x = 2 * cx - p.x;
        return derive();
    }
    // A fist: fingertips just off the palm centre, below their upper joints.
    HandShape& fist() {
        const double dx[] = {0.03, 0.01, -0.01, -0.03};
        int i = 0;
        for (const char* f : {"index", "middle", "ring", "pinky"}) move_onto(std::string(f) + "_tip", "palm_center", dx[i++], 0.01);
        return *this;
    }

    // Recomputes palm_center and palm_normal from the joints, as the detector does.
    HandShape& derive() {
        const Landmark w = at("wrist"), m = at("middle_base");
        const Landmark c{(w.x + m.x) / 2, (w.y + m.y) / 2, (w.z + m.z) / 2};
        at("palm_center") = c;
        const Landmark i = at("index_base"), p = at("pinky_base");
        auto sub = [](const Landmark& a, const Landmark& b) { return Landmark{a.x - b.x, a.y - b.y, a.z - b.z}; };
        auto cross = [](const Landmark& a, const Landmark& b) {
            return Landmark{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        };
        const Landmark n = label == "Left" ? cross(sub(i, c), sub(p, c)) : cross(sub(p, c), sub(i, c));
        at("palm_normal") = Landmark{c.x + n.x, c.y + n.y, c.z + n.z};
        return *this;
    }

    // The body part's landmark map as the detector writes it.
    LandmarkMapPtr map() const {
        RawData raw;
        write(raw);
        return raw.get_data(label);
    }
    HandShape& without(const std::string& name) {
        std::erase_if(points, [&](const auto& entry) { return entry.first == name; });
        return *this;
    }
    void write(RawData& raw) const {
        for (const auto& [n, p] : points) hand::add_point(raw, label, n, p);
    }

    std::string label;
    std::vector<std::pair<std::string, Landmark>> points;
};

}  // namespace vexmoro::testing
