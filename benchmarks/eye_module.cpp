// The eye module's frame at 640x480 with one face: the four gaze networks, the 3D nose beside them
// and the landmark record, then the gaze mapping of the events. Wall time per frame, and the CPU
// time of the whole process (every thread) per frame. Then how closely the 3D nose follows a head
// moving sideways and one leaning in and out. The facial-landmark and 3D pose networks run with
// generated weights (their published weights are not at hand): the same layers and shapes,
// so the same cost.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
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

// How closely the published 3D nose follows a moving head at 30 frames a second. The gaze chain's real
// face detection and face follow find the face; in place of the 3D pose network a stand-in answers,
// after the network's own time on one thread (kNetworkMs), the true nose of the frame it was given.
// lag_ms: how far the published nose runs behind the true one (the delay that fits the run best);
// err_cm_mean / err_cm_max: the distance between them; held_lag_ms: the same delay for the newest
// answer reused as it is, without following the face; face_detections: the face network's runs.
constexpr int kNetworkMs = 160;
constexpr double kFx = 512;

// One head movement: `frames` in the order of their marks (the frame's index in its first pixel),
// the frame shown at each moment, and the true nose (depth axis X = -z, Y to the right) of a frame.
struct HeadMovement {
    std::vector<cv::Mat> frames;
    std::function<std::size_t(int moment)> frame_at;
    std::function<cv::Point2d(std::size_t frame)> true_nose;  // (X, Y), centimetres
    bool depth = false;  // the movement measured is along the depth axis, else across the picture
};

// The camera's frame from a scene: marked with its index, and mirrored as the camera hands it on.
cv::Mat camera_frame(cv::Mat scene, std::size_t index) {
    scene.at<cv::Vec3b>(0, 0) = {static_cast<uchar>(index), 0, 0};
    cv::Mat mirrored;
    cv::flip(scene, mirrored, 1);
    return mirrored;
}

// A period of `sweep` frames out and as many back.
std::size_t there_and_back(int moment, int sweep) {
    const int phase = moment % (2 * sweep);
    return static_cast<std::size_t>(phase < sweep ? phase : 2 * sweep - phase);
}

void follow_head(benchmark::State& state, const HeadMovement& movement) {
    constexpr int kWarmUp = 15, kMeasured = 240;
    testing::ScopedDataRoot root;
    if (!testing::install_generated_eye_networks(root.data_dir())) {
        state.SkipWithError("the network descriptions are not installed (setup)");
        return;
    }
    if (movement.frames.front().empty()) return state.SkipWithError("astronaut.png missing: run tools/setup.sh");
    auto measured_part = [&](const cv::Point2d& nose) { return movement.depth ? nose.x : nose.y; };

    EyeLandmarkDetector detector;
    std::atomic<int> answered{-1};  // the frame the newest finished run was given
    detector.my_nose_schedule = std::make_unique<NoseSchedule>([&](const cv::Mat& frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kNetworkMs));
        const std::size_t index = frame.at<cv::Vec3b>(0, 0)[0];
        answered = static_cast<int>(index);
        const cv::Point2d nose = movement.true_nose(index);
        return NoseEstimate{{static_cast<float>(nose.x), static_cast<float>(nose.y), 0.0f}, kFx};
    });
    for (auto _ : state) {
        double err_speed = 0, speed_speed = 0, held_speed = 0, err_sum = 0, err_max = 0;
        int measured = 0;
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < kWarmUp + kMeasured; ++i) {
            std::this_thread::sleep_until(next);
            next += std::chrono::microseconds(33333);
            const std::size_t shown = movement.frame_at(i);
            const double truth = measured_part(movement.true_nose(shown));
            const double held = answered >= 0 ? measured_part(movement.true_nose(static_cast<std::size_t>(answered.load())))
                                              : 0;
            RawData raw;
            detector.get_raw_data(raw, movement.frames[shown]);
            const LandmarkMapPtr eye = raw.get_data("eye");
            const Landmark* nose = eye ? eye->find("nose3D") : nullptr;
            if (i < kWarmUp || !nose) continue;
            // Signed speed of the true nose, centimetres a frame, and how far the nose is behind it.
            const double speed = truth - measured_part(movement.true_nose(movement.frame_at(i - 1)));
            const double err = truth - (movement.depth ? nose->x : nose->y);
            err_speed += err * speed;
            held_speed += (truth - held) * speed;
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
        state.counters["face_detections"] = static_cast<double>(detector.my_face_follow.detections());
    }
}

// Sideways: the head sweeps across the picture and back at 4 pixels a frame (120 pixels a second;
// about 14 cm a second at 60 cm).
void BM_NoseFollowsAHead(benchmark::State& state) {
    constexpr int kStep = 4, kSweep = 40;
    constexpr double kDepth = 60;
    HeadMovement sideways;
    for (int k = 0; k <= kSweep; ++k)
        sideways.frames.push_back(camera_frame(test_images::astronaut_scene(kStep * k), static_cast<std::size_t>(k)));
    sideways.frame_at = [](int moment) { return there_and_back(moment, kSweep); };
    sideways.true_nose = [](std::size_t k) { return cv::Point2d(-kDepth, kStep * static_cast<double>(k) * kDepth / kFx); };
    follow_head(state, sideways);
}
BENCHMARK(BM_NoseFollowsAHead)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Leaning: the head comes from 66 to 55 cm and back in 1.3 s (about 8 cm a second), its picture
// growing from 440 to 520 pixels high about the picture's centre.
void BM_NoseFollowsALean(benchmark::State& state) {
    constexpr int kSweep = 40, kFar = 440, kStep = 2;
    constexpr double kFarDepth = 66;
    const cv::Mat photo = test_images::astronaut_photo();
    HeadMovement lean;
    lean.depth = true;
    for (int k = 0; k <= kSweep && !photo.empty(); ++k) {
        const int size = kFar + kStep * k;
        cv::Mat bgr, sized;
        cv::cvtColor(photo, bgr, cv::COLOR_RGB2BGR);
        cv::resize(bgr, sized, {size, size}, 0, 0, cv::INTER_AREA);
        cv::Mat scene(480, 640, CV_8UC3, cv::Scalar(128, 128, 128));
        const cv::Rect placed = cv::Rect(320 - size / 2, 240 - size / 2, size, size) & cv::Rect(0, 0, 640, 480);
        sized(placed - cv::Point(320 - size / 2, 240 - size / 2)).copyTo(scene(placed));
        lean.frames.push_back(camera_frame(scene, static_cast<std::size_t>(k)));
    }
    if (lean.frames.empty()) lean.frames.emplace_back();
    lean.frame_at = [](int moment) { return there_and_back(moment, kSweep); };
    // Apparent size goes as one over the depth.
    lean.true_nose = [](std::size_t k) {
        return cv::Point2d(-kFarDepth * kFar / (kFar + kStep * static_cast<double>(k)), 0);
    };
    follow_head(state, lean);
}
BENCHMARK(BM_NoseFollowsALean)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
