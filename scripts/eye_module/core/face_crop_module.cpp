/*
 * Turns each face box into one network input and starts one asynchronous request per input;
 * start_async chains preprocess and enqueue.
 */
#include "eye_module/core/face_crop_module.hpp"

namespace vexmoro::gaze {

FaceCropModule::FaceCropModule(std::shared_ptr<ExecutableNetwork> model)
    : Module(std::move(model)), input_blob(first_input()), input_shape(network().input_info()[0].shape) {}

std::vector<PlanarFrame> FaceCropModule::preprocess(const PlanarFrame& frame,
                                                    const std::vector<FaceResult>& rois) const {
    std::vector<PlanarFrame> inputs;
    // Skipped boxes leave no gap: of boxes A, B and C with B off the frame, the second request
    // belongs to C.
    for (const PlanarFrame& crop : cut_rois(frame, rois))
        if (crop.has_pixels()) inputs.push_back(resize_input(crop, input_shape));
    return inputs;
}

bool FaceCropModule::enqueue(const PlanarFrame& input) { return Module::enqueue({{input_blob, to_tensor(input)}}); }

void FaceCropModule::start_async(const PlanarFrame& frame, const std::vector<FaceResult>& rois) {
    clear();
    for (const PlanarFrame& input : preprocess(frame, rois)) enqueue(input);
}

}  // namespace vexmoro::gaze
