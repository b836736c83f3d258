// The 3D nose's pure steps on maps of the size a 640x480 frame gives the network (32 x 42 cells):
// peak extraction and limb grouping, and the whole parsing, with two persons in view.
#include <benchmark/benchmark.h>

#include "eye_module/pose3d/modules/legacy_pose_extractor.hpp"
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

}  // namespace
