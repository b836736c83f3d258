#pragma once
// The landmarks found in one frame: body-part name -> landmark name -> coordinates.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/landmark.hpp"

namespace vexmoro {

class RawData {
public:
    RawData() = default;

    // Stores the landmark under its name, creating the body part with its first landmark. A
    // landmark given again keeps its place. A name without coordinates (a spoken phrase) is stored
    // with the default landmark.
    void add_landmark(const std::string& bodypart_name, const std::string& landmark_name,
                      const Landmark& landmark = Landmark{});

    // Takes over every body part of the other record (its landmark maps are shared, not copied).
    // Throws RuntimeError, changing nothing, when both records hold a body part of the same name.
    void combine(const RawData& raw_data);

    // Names of the body parts present, in the order they were added.
    std::vector<std::string> get_bodyparts() const;

    // The record's own landmark map of the body part; nullptr when the body part is absent.
    LandmarkMapPtr get_data(const std::string& bodypart_name) const;

    // The stored landmark; nullopt when the body part or the landmark is absent.
    std::optional<Landmark> get_landmark(const std::string& bodypart_name, const std::string& landmark_name) const;

private:
    std::vector<std::pair<std::string, LandmarkMapPtr>> _data;
};

}  // namespace vexmoro
