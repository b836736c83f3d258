#pragma once
// What the camera knows about itself, as a typed record, and the status map made from it: the map
// that read() hands out, shared by reference, so a holder sees every later change.
#include <vector>

#include "common/value.hpp"

namespace vexmoro {

struct CameraState {
    bool pass = true;               // the camera is usable; false: the black frame is shown
    int camera_nr = 0;              // the camera index in use
    bool error_at_startup = false;  // the first read at start-up failed; never reset
    std::vector<int> sources;       // cameras that answered the probe after that, ascending
    bool operator==(const CameraState&) const = default;
};

// The status map: "pass" (bool), "camera_nr" (int), "error_at_startup" (bool) and "sources" (set of
// ints), in that order.
using CameraStatus = Value;

CameraStatus make_status_map(const CameraState& state);
// Writes the state into an existing map, so that every holder of the map sees it.
void write_status_map(const CameraState& state, CameraStatus& map);

}  // namespace vexmoro
