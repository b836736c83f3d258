#include "common/inference/inference_engine.hpp"

#include <algorithm>
#include <thread>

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

// The long-running 3D pose network: its run is the eye module's frame time, and threads shorten it by
// far more than they cost. They spin while a run lasts (a blocked thread's wake-up at every parallel
// step is what made more threads pay off so little) and stop when it ends, so they cost nothing
// between frames. Half the processors, at most eight, so that with the gaze chain and the capture
// beside them they stay below the processors there are: spinning threads that outnumber the free
// processors slow everything down. Measured with the gaze chain running beside it (the eye
// module's frame at 640x480, bench_eye_module; 15 processors), wall / CPU ms per frame, with 8 to
// 10 processors busy elsewhere: 4 threads blocking 85 / 230 (before), spinning 73-79 / 265-288;
// 7 blocking 71-74 / 252-277, spinning 56-60 / 341-366; 8 spinning 45-49 / 311-335. With 11 to 22
// busy elsewhere (oversubscribed): 7 blocking 103-113 / 236-276, 7 spinning 167-218 / 662-745.
// Face detection, the next largest eye network, gained nothing from threads (7.9 ms on one, 8.4 on
// four) and stays on the default engine.
std::shared_ptr<Engine> large_network_engine() {
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u));
    return std::make_shared<OnnxRuntimeEngine>(
        threads, "",
        OnnxRuntimeEngine::ConfigEntries{{"session.intra_op.allow_spinning", "1"}, {"session.force_spinning_stop", "1"}});
}

}  // namespace vexmoro::inference
