/*
 * Reads one head pose from the first request; further face boxes are ignored.
 */
#include "eye_module/core/headPos_Estimator.hpp"

namespace vexmoro::gaze {

std::optional<HeadResult> HeadPosEstimator::get_head_position() {
    const OutputMaps maps = get_outputs();
    if (maps.empty()) return std::nullopt;
    return HeadResult(*maps[0]);
}

}  // namespace vexmoro::gaze
