#pragma once
// Follows one body part from frame to frame and reports which primitives changed.
#include <memory>
#include <optional>
#include <string>

#include "core/position.hpp"
#include "core/raw_data.hpp"

namespace vexmoro {

class PositionTracker {
public:
    PositionTracker(std::string name, PositionClass position_class);

    // Builds the new current position from the record's landmarks of this body part and returns
    // the names of the primitives that changed against the previous position.
    NameSet update(const RawData& raw_data, const std::optional<NameSet>& used_primitives = std::nullopt);

    // Drops the current position; returns the names that the drop changed.
    NameSet reset();

    const std::string& get_name() const { return _name; }

    // The position built by the last update; nullptr before the first update and after reset.
    PositionPtr get_current_position() const { return _current_position; }

    // Changed names between the current position and new_position (either may be nullptr).
    NameSet _compare_primitives(const PositionPtr& new_position) const;

private:
    std::string _name;
    PositionPtr _current_position;
    PositionClass _position_class;
};

using PositionTrackerPtr = std::shared_ptr<PositionTracker>;

}  // namespace vexmoro
