#pragma once
// The one place where the hand module meets the engine's landmark records: reading a hand point
// from a body part's landmark map and writing one into a frame's record.
#include <optional>
#include <string>

#include "core/landmark.hpp"
#include "core/raw_data.hpp"

namespace vexmoro::hand {

// The point stored under `name`; nullopt when absent.
std::optional<Landmark> find_point(const LandmarkMap& landmarks, const std::string& name);
std::optional<Landmark> find_point(const RawData& raw_data, const std::string& bodypart, const std::string& name);

void add_point(RawData& raw_data, const std::string& bodypart, const std::string& name, const Landmark& point);

}  // namespace vexmoro::hand
