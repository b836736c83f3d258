#include "common/inference/inference_engine.hpp"

#include "common/inference/onnxruntime_engine.hpp"

namespace vexmoro::inference {

std::string shape_text(const std::vector<int64_t>& shape) {
    std::string s = "[";
    for (size_t i = 0; i < shape.size(); ++i) s += (i ? "," : "") + std::to_string(shape[i]);
    return s + "]";
}

// One intra-op thread for every model: at a camera's 30 frames per second, with idle threads
// blocking instead of spinning, more threads cost more CPU per frame (wake-ups on every parallel
// step) and barely shorten a run. Measured with bench_cpu_budget (Model/*), ms of CPU per run and
// median wall ms for 1 / 2 / 4 threads: palm detection 15.7 / 21.6 / 26.9 CPU, 15.4 / 15.3 / 16.8
// wall; hand landmarks 10.0 / 10.3 / 13.5 CPU, 10.3 / 10.3 / 8.0 wall; pose detection 13.7 / 13.8 /
// 18.2 CPU, 14.2 / 12.2 / 11.3 wall; pose landmarks 23.2 / 31.7 / 34.4 CPU, 22.5 / 20.7 / 21.3 wall.
std::shared_ptr<Engine> default_engine() { return std::make_shared<OnnxRuntimeEngine>(1); }

// Four threads where one run takes long enough that they shorten it by far more than their
// wake-ups cost; the eye module cannot keep up with the camera, so its frame time is what counts.
// Measured without spinning (bench_pose3d, 3D pose at 640x480), wall / CPU ms per run for 1 / 2 / 4
// threads: 97 / 97, 61 / 112, 49 / 129. Face detection, the next largest eye network, gained
// nothing (7.9 ms on one thread, 8.4 on four) and stays on the default engine.
std::shared_ptr<Engine> large_network_engine() {
    return std::make_shared<OnnxRuntimeEngine>(
        4, "", OnnxRuntimeEngine::ConfigEntries{{"session.intra_op.allow_spinning", "1"}, {"session.force_spinning_stop", "1"}});
}

}  // namespace vexmoro::inference
