#pragma once
// The head-pose stage: the face box cut out of the frame, fitted to the head-pose network, and the
// network's three angles (degrees) as one record.
#include <optional>

#include "eye_module/core/face_crop_module.hpp"

namespace vexmoro::gaze {

class HeadPosEstimator : public FaceCropModule {
public:
    explicit HeadPosEstimator(std::shared_ptr<ExecutableNetwork> model) : FaceCropModule(std::move(model)) {}

    // The angles of the first request's outputs; none when no request ran (no face box with pixels).
    std::optional<HeadResult> get_head_position();
};

}  // namespace vexmoro::gaze
