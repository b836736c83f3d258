// The eye module's frame at 640x480 with one face: the four gaze networks, the 3D nose beside them
// and the landmark record, then the gaze mapping of the events. Wall time per frame, and the CPU
// time of the whole process (every thread) per frame. The facial-landmark and 3D pose networks
// run with generated weights (their published weights are not at hand): the same layers and shapes,
// so the same cost.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/raw_data.hpp"
#include "eye_module/eye_calculation.hpp"
#include "eye_module/eye_landmark_detector.hpp"
#include "eye_module/eye_position.hpp"
#include "eye_module/gaze_test_networks.hpp"
#include "platform/platform.hpp"
#include "platform/recording_backend.hpp"
#include "support/data_root.hpp"
#include "support/ml_images.hpp"
#include "tools/config.hpp"

using namespace vexmoro;

namespace {

void BM_EyeModuleFrame(benchmark::State& state) {
    testing::ScopedDataRoot root;
    if (!testing::install_generated_eye_networks(root.data_dir())) {
        state.SkipWithError("the network descriptions are not installed (setup)");
        return;
    }
    const cv::Mat frame = test_images::astronaut_scene();

    // The mapping reads the screen's size in pixels: a recorded 1920 x 1080 screen.
    auto screens = std::make_shared<platform::RecordingBackend>();
    screens->metric_overrides = {{platform::SM_CXSCREEN, 1920}, {platform::SM_CYSCREEN, 1080}};
    platform::ScopedServices services(platform::make_recording_services(screens));
    Config& config = Config::getinstance();

    EyeLandmarkDetector detector;
    {
        RawData raw;
        detector.get_raw_data(raw, frame);
        LandmarkMapPtr eye = raw.get_data("eye");
        if (!eye || !eye->contains("eye_gaze") || !eye->contains("nose3D")) {
            state.SkipWithError("the frame gives no gaze and 3D nose to map");
            return;
        }
    }
    // The gaze events' step: the latest eye positions averaged and mapped to screen fractions.
    const auto kept = static_cast<std::size_t>(config.get_data("modules/eye/num_to_denoise").as_int());
    std::vector<PositionPtr> latest;
    for (auto _ : state) {
        RawData raw;
        detector.get_raw_data(raw, frame);
        latest.push_back(std::make_shared<EyePosition>(raw.get_data("eye")));
        if (latest.size() > kept) latest.erase(latest.begin());
        const auto [gaze, nose] = denoise_gaze(latest);
        benchmark::DoNotOptimize(gaze_coordinates(config, gaze, nose));
    }
}
BENCHMARK(BM_EyeModuleFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
