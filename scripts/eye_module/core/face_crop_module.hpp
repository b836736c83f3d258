#pragma once
// What the head-pose and facial-landmark stages share: each face box of the frame is cut out, fitted to
// the network's first input and started as one request. A box whose crop has no pixels (empty, or off
// the frame) starts nothing, so the stage has no result for it instead of failing in the resize.
#include <memory>
#include <string>
#include <vector>

#include "eye_module/core/result_objs.hpp"
#include "eye_module/utils/ie_module.hpp"

namespace vexmoro::gaze {

class FaceCropModule : public Module {
public:
    explicit FaceCropModule(std::shared_ptr<ExecutableNetwork> model);

    std::string input_blob;
    std::vector<int64_t> input_shape;

    // One input per face box with pixels, in the order of `rois`.
    std::vector<PlanarFrame> preprocess(const PlanarFrame& frame, const std::vector<FaceResult>& rois) const;
    bool enqueue(const PlanarFrame& input);
    // Drops the outputs of the last wait, then starts a request per input (the queue takes the first).
    void start_async(const PlanarFrame& frame, const std::vector<FaceResult>& rois);
};

}  // namespace vexmoro::gaze
