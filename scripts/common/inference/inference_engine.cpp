#include "common/inference/inference_engine.hpp"

#include "common/inference/dnnl_engine.hpp"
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
// The 3D pose network of the eye module too: it runs beside the frame loop on a few frames a second
// (eye_module/nose_schedule.hpp), so its wall time matters little and its CPU does. bench_pose3d
// (BM_Nose3d, 640x480 frame, 15 processors, 17 to 20 busy elsewhere) for 1 / 2 / 3 / 4 threads, CPU
// per run 159 / 179 / 194 / 203 ms, wall 159 / 95 / 74 / 63 ms; spinning threads, as it had before
// (7), cost 243 ms of CPU for 41 ms of wall.
// Models that oneDNN runs whole go to it, the others to ONNX Runtime.
std::shared_ptr<Engine> default_engine() { return std::make_shared<DnnlEngine>(std::make_shared<OnnxRuntimeEngine>(1)); }

}  // namespace vexmoro::inference
