#pragma once
// The face stage: the face-detection network on the whole frame, its rows turned into face boxes in
// pixels of that frame, widened about their centre and clamped to it.
#include <memory>
#include <string>
#include <vector>

#include "eye_module/core/result_objs.hpp"
#include "eye_module/utils/ie_module.hpp"

namespace vexmoro::gaze {

class FaceDetector : public Module {
public:
    FaceDetector(std::shared_ptr<ExecutableNetwork> model, float confidence_threshold = 0.5f,
                 float roi_scale_factor = 1.15f);

    std::string input_blob, output_blob;
    std::vector<int64_t> input_shape;
    float confidence_threshold;
    float roi_scale_factor;

    PlanarFrame preprocess(const PlanarFrame& frame) const;
    bool enqueue(const PlanarFrame& input);
    void start_async(const PlanarFrame& frame);
    // The accepted boxes in row order; the scan stops at the first row scoring below the threshold.
    // Fails with IndexError when no request was started since the last clear.
    std::vector<FaceResult> get_roi_proposals(const PlanarFrame& frame);
};

}  // namespace vexmoro::gaze
