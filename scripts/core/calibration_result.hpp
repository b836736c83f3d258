#pragma once
// What a calibration hands back to whoever asked for it: the settings it measured, with the value
// it gave each, and whether it saved them. A setting it could not measure (the person was out of
// sight) is not listed: it keeps its value.
#include <string>
#include <utility>
#include <vector>

#include "common/value.hpp"

namespace vexmoro {

struct CalibrationResult {
    // Configuration paths, in the calibration's order, with the values stored there.
    std::vector<std::pair<std::string, Value>> measured;
    // The configuration was saved with them.
    bool stored = false;

    // The value measured for `path`, or nullptr when it was not measured.
    const Value* value_of(const std::string& path) const {
        for (const auto& [measured_path, value] : measured)
            if (measured_path == path) return &value;
        return nullptr;
    }
};

}  // namespace vexmoro
