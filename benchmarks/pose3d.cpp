// The 3D nose's pure steps on maps of the size a 640x480 frame gives the network (32 x 42 cells):
// peak extraction and limb grouping, and the whole parsing, with two persons in view; then the whole
// 3D nose on a 640x480 frame with the real network description and generated weights (same cost as
// the real weights: the same layers and shapes), on the program's engine and on 1 to 4 threads.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/inference/onnxruntime_engine.hpp"
#include "eye_module/gaze_test_networks.hpp"
#include "eye_module/pose3d/modules/inference_engine_openvino.hpp"
#include "eye_module/pose3d/modules/legacy_pose_extractor.hpp"
#include "eye_module/pose3d/pose3d.hpp"
#include "eye_module/pose3d/modules/parse_poses.hpp"

using namespace vexmoro;

namespace {

PoseNetworkOutputs two_persons() {
    PoseNetworkOutputs out{ChannelMaps(57, 32, 42), ChannelMaps(19, 32, 42), ChannelMaps(38, 32, 42)};
    cv::RNG rng(7);
    for (auto& v : out.heatmaps.data) v = rng.uniform(0.0f, 0.08f);  // background noise below the floor
    for (auto& v : out.pafs.data) v = rng.uniform(-0.05f, 0.05f);
    for (const int offset : {8, 26}) {
        for (int type = 0; type < 18; ++type) {
            const int x = offset + (type % 4) * 2;
            const int y = 4 + type + (type % 3);
            out.heatmaps.at(type, y, x) = 0.9f;
            out.heatmaps.at(type, y, x + 1) = 0.5f;
            out.heatmaps.at(type, y + 1, x) = 0.5f;
        }
    }
    for (int c = 0; c < 38; ++c) out.pafs.plane(c).setTo(c % 2 ? 0.6f : 0.4f);
    return out;
}

void BM_ExtractPoses(benchmark::State& state) {
    const PoseNetworkOutputs maps = two_persons();
    ChannelMaps heatmaps(18, maps.heatmaps.rows, maps.heatmaps.cols);
    std::copy(maps.heatmaps.data.begin(), maps.heatmaps.data.begin() + heatmaps.data.size(), heatmaps.data.begin());
    for (auto _ : state) benchmark::DoNotOptimize(extract_poses(heatmaps, maps.pafs, 4));
}
BENCHMARK(BM_ExtractPoses)->Unit(benchmark::kMillisecond);

void BM_ParsePoses(benchmark::State& state) {
    const PoseNetworkOutputs maps = two_persons();
    PoseParsingState parsing;
    for (auto _ : state) benchmark::DoNotOptimize(parse_poses(maps, 256.0 / 480, 8, 512, parsing));
}
BENCHMARK(BM_ParsePoses)->Unit(benchmark::kMillisecond);

// The whole 3D nose on ONNX Runtime with 1 to 4 intra-op threads that block when idle (the program
// gives it one): wall time and the CPU of every thread per frame, the measurement that chooses the
// thread count.
void BM_Nose3d(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vexmoro_bench_pose_" + std::to_string(::getpid()));
    const std::string model = (dir / "human-pose-estimation-3d.xml").string();
    if (!testing::write_generated_pose_network(model)) {
        state.SkipWithError("the network description is not installed (setup)");
        return;
    }
    pose_args args;
    args.model = model;
    const int threads = static_cast<int>(state.range(0));
    pose3d estimator(args, std::make_unique<InferenceEngineOpenVINO>(
                               model, "CPU", std::make_shared<inference::OnnxRuntimeEngine>(threads)));
    cv::Mat frame(480, 640, CV_8UC3);
    cv::randu(frame, 0, 255);
    estimator.nose3d(frame);  // the first frame reshapes the network
    for (auto _ : state) benchmark::DoNotOptimize(estimator.nose3d(frame));
    fs::remove_all(dir);
}
BENCHMARK(BM_Nose3d)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
