#pragma once
// What the camera knows about itself, handed out with every frame.
#include <vector>

namespace vexmoro {

struct CameraState {
    bool pass = true;               // the camera is usable; false: the black frame is shown
    int camera_nr = 0;              // the camera index in use
    bool error_at_startup = false;  // the first read at start-up failed; never reset
    std::vector<int> sources;       // cameras that answered the probe after that, ascending
    bool operator==(const CameraState&) const = default;
};

}  // namespace vexmoro
