#pragma once
// The landmarks found in one frame: body-part name -> landmark name -> coordinates.
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/value.hpp"

namespace vexmoro {

// Landmark name -> coordinates, in the order the landmarks were first added. Records, positions
// and gestures share these maps; nobody copies them.
using LandmarkMap = ValueMap;
using LandmarkMapPtr = std::shared_ptr<LandmarkMap>;

// Coordinates as the detectors store them: a list of numbers ([x, y] or [x, y, z]).
Value coordinates(std::initializer_list<double> values);
Value coordinates(const std::vector<double>& values);

class RawData {
public:
    RawData() = default;

    // Stores the coordinates (any value, none included) under the landmark name, creating the
    // body part with its first landmark. A landmark given again keeps its place.
    void add_landmark(const std::string& bodypart_name, const std::string& landmark_name,
                      Value coordinates = Value());

    // Takes over every body part of the other record (its landmark maps are shared, not copied).
    // Throws RuntimeError, changing nothing, when both records hold a body part of the same name.
    void combine(const RawData& raw_data);

    // Names of the body parts present, in the order they were added.
    std::vector<std::string> get_bodyparts() const;

    // The record's own landmark map of the body part; nullptr when the body part is absent.
    LandmarkMapPtr get_data(const std::string& bodypart_name) const;

    // The stored coordinates; none when the body part or the landmark is absent.
    Value get_landmark(const std::string& bodypart_name, const std::string& landmark_name) const;

private:
    std::vector<std::pair<std::string, LandmarkMapPtr>> _data;
};

}  // namespace vexmoro
