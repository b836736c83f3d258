// The eye module's frame at 640x480 with one face: the four gaze networks, the 3D nose beside them
// and the landmark record, then the gaze mapping of the events. Wall time per frame, and the CPU
// time of the whole process (every thread) per frame. Then how closely the 3D nose follows a moving
// head. The facial-landmark and 3D pose networks
// run with generated weights (their published weights are not at hand): the same layers and shapes,
// so the same cost.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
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

// How closely the published 3D nose follows a head sweeping across the picture and back at 4 pixels
// a frame (120 pixels a second; about 14 cm a second at 60 cm), at 30 frames a second. The gaze
// chain's real face detection finds the face; in place of the 3D pose network a stand-in answers,
// after the network's own time on one thread (kNetworkMs), the true nose of the frame it was given.
// lag_ms: how far the published nose runs behind the true one (the delay that fits the run best);
// err_cm_mean / err_cm_max: the distance between them; held_lag_ms: the same delay for the newest
// answer reused as it is, without following the face.
void BM_NoseFollowsAHead(benchmark::State& state) {
    constexpr int kNetworkMs = 160, kStep = 4, kSweep = 40, kWarmUp = 15, kMeasured = 240;
    constexpr double kFx = 512, kDepth = 60;
    testing::ScopedDataRoot root;
    if (!testing::install_generated_eye_networks(root.data_dir())) {
        state.SkipWithError("the network descriptions are not installed (setup)");
        return;
    }
    // The astronaut's picture at offset 0, 4, ... 160 from the scene's left edge, each scene marked
    // with its offset in its first pixel, and handed on mirrored as the camera does.
    std::vector<cv::Mat> frames;
    for (int left = 0; left <= kStep * kSweep; left += kStep) {
        cv::Mat scene = test_images::astronaut_scene(left), mirrored;
        scene.at<cv::Vec3b>(0, 0) = {static_cast<uchar>(left / kStep), 0, 0};
        cv::flip(scene, mirrored, 1);
        frames.push_back(mirrored);
    }
    auto offset_at = [](int frame) {
        const int phase = frame % (2 * kSweep);
        return kStep * (phase < kSweep ? phase : 2 * kSweep - phase);
    };
    // Y (to the right) of the true nose for an offset, centimetres; 0 at the offset 0.
    auto true_y = [&](int offset) { return offset * kDepth / kFx; };

    EyeLandmarkDetector detector;
    std::atomic<int> answered{-1};  // the offset of the frame the newest finished run was given
    detector.my_nose_schedule = std::make_unique<NoseSchedule>([&](const cv::Mat& frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kNetworkMs));
        const int offset = kStep * frame.at<cv::Vec3b>(0, 0)[0];
        answered = offset;
        return NoseEstimate{{static_cast<float>(-kDepth), static_cast<float>(true_y(offset)), 0.0f}, kFx};
    });
    for (auto _ : state) {
        double err_speed = 0, speed_speed = 0, held_speed = 0, err_sum = 0, err_max = 0;
        int measured = 0;
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < kWarmUp + kMeasured; ++i) {
            std::this_thread::sleep_until(next);
            next += std::chrono::microseconds(33333);
            const int offset = offset_at(i);
            const double held = answered >= 0 ? true_y(answered) : 0;
            RawData raw;
            detector.get_raw_data(raw, frames[static_cast<std::size_t>(offset / kStep)]);
            const LandmarkMapPtr eye = raw.get_data("eye");
            const Landmark* nose = eye ? eye->find("nose3D") : nullptr;
            if (i < kWarmUp || !nose) continue;
            // Signed speed of the true nose, centimetres a frame, and how far the nose is behind it.
            const double speed = true_y(offset) - true_y(offset_at(i - 1)), err = true_y(offset) - nose->y;
            err_speed += err * speed;
            held_speed += (true_y(offset) - held) * speed;
            speed_speed += speed * speed;
            err_sum += std::abs(err);
            err_max = std::max(err_max, std::abs(err));
            ++measured;
        }
        state.counters["frames"] = measured;
        state.counters["lag_ms"] = err_speed / speed_speed * 33.333;
        state.counters["held_lag_ms"] = held_speed / speed_speed * 33.333;
        state.counters["err_cm_mean"] = err_sum / std::max(measured, 1);
        state.counters["err_cm_max"] = err_max;
        state.counters["network_runs"] = detector.my_nose_schedule->runs();
    }
}
BENCHMARK(BM_NoseFollowsAHead)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
