#pragma once
// Landmark maps for tests: a recorded face (JSON: name -> [x, y] or [x, y, z]) read into the typed
// map the detectors fill.
#include <memory>
#include <string>

#include "common/json.hpp"
#include "common/value.hpp"
#include "core/landmark.hpp"

namespace vexmoro::testing {

inline LandmarkMapPtr landmark_map_from_json(const std::string& path) {
    const Value doc = read_json_file(path);
    auto map = std::make_shared<LandmarkMap>();
    for (const auto& [name, point] : doc.as_map()) {
        Landmark landmark{point[0].as_float(), point[1].as_float()};
        if (point.size() > 2) landmark.z = point[2].as_float();
        map->set(name, landmark);
    }
    return map;
}

}  // namespace vexmoro::testing
