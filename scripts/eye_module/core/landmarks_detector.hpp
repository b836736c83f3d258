#pragma once
// The facial-landmark stage: the face box cut out of the frame, fitted to the landmark network, and the
// network's first output read as (x, y) pairs: the points, as fractions of the face box.
#include <string>
#include <vector>

#include "eye_module/core/face_crop_module.hpp"

namespace vexmoro::gaze {

class LandmarksDetector : public FaceCropModule {
public:
    explicit LandmarksDetector(std::shared_ptr<ExecutableNetwork> model)
        : FaceCropModule(std::move(model)), output_blob(first_output()) {}

    std::string output_blob;

    // One record per finished request, in request order (none when no request ran). An output with an
    // odd number of values fails with ValueError.
    std::vector<LandMarkResult> get_landmarks();
};

}  // namespace vexmoro::gaze
