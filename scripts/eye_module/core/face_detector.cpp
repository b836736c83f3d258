/*
 * Runs detection on a whole frame and reads the rows back as pixel boxes. start_async must come
 * before get_roi_proposals, which collects the outputs and uses its frame only for the size, so
 * both calls should get the same frame.
 */
#include "eye_module/core/face_detector.hpp"

#include "common/errors.hpp"

namespace vexmoro::gaze {

FaceDetector::FaceDetector(std::shared_ptr<ExecutableNetwork> model, float confidence_threshold,
                           float roi_scale_factor)
    : Module(std::move(model)),
      input_blob(first_input()),
      output_blob(first_output()),
      input_shape(network().input_info()[0].shape),
      confidence_threshold(confidence_threshold),
      roi_scale_factor(roi_scale_factor) {}

PlanarFrame FaceDetector::preprocess(const PlanarFrame& frame) const { return resize_input(frame, input_shape); }

bool FaceDetector::enqueue(const PlanarFrame& input) { return Module::enqueue({{input_blob, to_tensor(input)}}); }

void FaceDetector::start_async(const PlanarFrame& frame) { enqueue(preprocess(frame)); }

std::vector<FaceResult> FaceDetector::get_roi_proposals(const PlanarFrame& frame) {
    const OutputMaps maps = get_outputs();
    if (maps.empty()) throw IndexError("no face detection request has run since the outputs were cleared");
    auto it = maps[0]->find(output_blob);
    if (it == maps[0]->end()) throw KeyError("'" + output_blob + "'");
    const inference::Tensor& detections = it->second;
    const auto shape = frame.shape();
    const float width = float(shape.back()), height = float(shape[shape.size() - 2]);
    // Axes: image, a second one, row, value; only entry 0 of the first two is read.
    if (detections.shape.size() != 4) throw IndexError("the detection output " + output_blob + " is not 4-dimensional");
    const size_t rows = size_t(detections.shape[2]), width_of_row = size_t(detections.shape[3]);
    std::vector<FaceResult> results;
    for (size_t r = 0; r < rows; ++r) {
        // Row r starts at r times the row length, so with seven values row 2 starts at value 14.
        FaceResult result(std::span<const float>(detections.data.data() + r * width_of_row, width_of_row));
        // This relies on rows sorted by falling score: at a threshold of 0.5, scores 0.9, 0.6,
        // 0.4, 0.8 give two boxes.
        if (result.confidence < confidence_threshold) break;
        // The order matters: widening and clamping work in pixels, and clamping last also catches
        // what the widening pushed out.
        result.resize_roi(width, height);
        result.rescale_roi(roi_scale_factor);
        result.clip(width, height);
        results.push_back(result);
    }
    return results;
}

}  // namespace vexmoro::gaze
