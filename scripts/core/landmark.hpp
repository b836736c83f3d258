#pragma once
// Landmarks as the detectors hand them on: typed points, held by name in the order they were found.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexmoro {

// One landmark: x, y as the detector gives them (pixels or fractions of the frame), z the relative
// depth (0 when the detector has none), visibility only where the detector reports one.
struct Landmark {
    double x = 0, y = 0, z = 0;
    std::optional<double> visibility{};

    bool operator==(const Landmark&) const = default;
};

// Landmark name -> landmark, in the order the names were first set. Records, positions and gestures
// share these maps; nobody copies them.
class LandmarkMap {
public:
    using Entry = std::pair<std::string, Landmark>;
    using const_iterator = std::vector<Entry>::const_iterator;

    // A name set again keeps its place; a new name goes last.
    void set(const std::string& name, const Landmark& landmark);
    // nullptr when absent.
    const Landmark* find(const std::string& name) const;
    bool contains(const std::string& name) const { return find(name) != nullptr; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::vector<std::string> keys() const;

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

using LandmarkMapPtr = std::shared_ptr<LandmarkMap>;

}  // namespace vexmoro
