// What each mode costs the machine while the camera delivers 30 frames per second: CPU time per
// frame of the whole process (user + system from getrusage, so threads that spin or wake between
// frames count too), the share of one core that makes, and the wall time per frame. A background
// tool runs all day, so the CPU figures matter as much as the wall times.
//
//   Head/model      the default mode's frame: Model::process_frame with the shipped modes, the real
//                   head module and the recording back end; also the time from the frame to the
//                   injected cursor move (and through X11 when a display is there).
//   Head/program    the whole program loop (VexmoroAPI::run): capture thread, mirroring, model,
//                   view with a window that shows nothing; wall time and cursor time from the
//                   moment the camera delivered the frame.
//   TrackedHand     the hands solution tracking one hand; TrackedPose the pose solution tracking.
//   Hand/program    the whole program loop in the hand mouse mode, its hands solution seeing the
//                   frame of TrackedHand; Pose/program the same in the exercise mode with the frame
//                   of TrackedPose. Each run fails when the mode changed during it.
//   Eye/model       the eye gaze mode's frame (Model::process_frame: the eye module's gaze chain and
//                   3D nose, the gaze event, the cursor) on a face swaying across the picture, the
//                   eye networks of setup with generated weights where none are published; Eye/program
//                   the whole program loop in that mode on the same frames.
//   NoCamera        the whole program loop with no camera at all (the "No cameras detected" frame):
//                   the CPU per 1/30 s and how many frames the loop got; NoCamera/program/window the
//                   same with the real preview window on the X display.
//
//   cmake --build build --target bench_cpu_budget && ./build/bench_cpu_budget
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "body_module/pose_solution.hpp"
#include "common/inference/model_files.hpp"
#include "common/inference/onnxruntime_engine.hpp"
#include "core/model.hpp"
#include "eye_module/gaze_test_networks.hpp"
#include "hand_module/hands_solution.hpp"
#include "support/ml_images.hpp"
#include "mode_controller.hpp"
#include "platform/platform.hpp"
#include "platform/recording_backend.hpp"
#include "platform/x11_backend.hpp"
#include "support/data_root.hpp"
#include "support/null_window.hpp"
#include "tools/camera.hpp"
#include "tools/json_editors/mode_editor.hpp"
#include "tools/view.hpp"
#include "vexmoro_api.hpp"
#include "landmark_models.hpp"

namespace vexmoro {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kFramePeriod = std::chrono::microseconds(33333);
constexpr int kWarmUpFrames = 15;
constexpr int kMeasuredFrames = 300;  // ten seconds at 30 frames per second

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return std::nan("");
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
    return values[index];
}

// CPU and wall time over a measured stretch of frames.
class Meter {
public:
    void start() {
        cpu0_ = process_cpu_seconds();
        wall0_ = Clock::now();
    }
    void frame() { ++frames_; }
    void frame(double wall_ms) {
        ++frames_;
        walls_.push_back(wall_ms);
    }
    void latency(double value_ms) { latencies_.push_back(value_ms); }
    void report(benchmark::State& state) const {
        const double cpu_ms = (process_cpu_seconds() - cpu0_) * 1e3;
        const double elapsed_ms = ms(Clock::now() - wall0_);
        state.counters["frames"] = frames_;
        state.counters["cpu_ms/frame"] = cpu_ms / frames_;
        state.counters["cores"] = cpu_ms / elapsed_ms;
        if (!walls_.empty()) {
            state.counters["wall_ms_p50"] = percentile(walls_, 0.5);
            state.counters["wall_ms_p90"] = percentile(walls_, 0.9);
            state.counters["wall_ms_p95"] = percentile(walls_, 0.95);
        }
        if (!latencies_.empty()) state.counters["cursor_ms_p50"] = percentile(latencies_, 0.5);
    }

private:
    double cpu0_ = 0;
    Clock::time_point wall0_;
    double frames_ = 0;
    std::vector<double> walls_, latencies_;
};

// Runs `step` once per frame period; the first frames warm up (models, first detections).
void paced(benchmark::State& state, Meter& meter, const std::function<void()>& step,
           const std::function<void(Clock::time_point)>& after = {}) {
    Clock::time_point next = Clock::now();
    for (int i = 0; i < kWarmUpFrames + kMeasuredFrames; ++i) {
        std::this_thread::sleep_until(next);
        next += kFramePeriod;
        if (i == kWarmUpFrames) meter.start();
        const Clock::time_point t0 = Clock::now();
        step();
        if (i >= kWarmUpFrames) {
            meter.frame(ms(Clock::now() - t0));
            if (after) after(t0);
        }
    }
    meter.report(state);
}

// A face that drifts a little from frame to frame, as a person in front of a webcam does.
std::vector<cv::Mat> face_frames() {
    cv::Mat face = cv::imread(std::string(VEXMORO_FIXTURES) + "/head/astronaut_face.png", cv::IMREAD_COLOR);
    cv::Mat base;
    cv::resize(face, base, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
    std::vector<cv::Mat> frames;
    for (int i = 0; i < 60; ++i) {
        const double phase = 2 * M_PI * i / 60.0;
        cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, 12 * std::sin(phase), 0, 1, 6 * std::cos(phase));
        cv::Mat frame;
        cv::warpAffine(base, frame, shift, base.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        frames.push_back(frame);
    }
    return frames;
}

// Passes every call on and notes when the cursor was last placed or moved.
class TimedInput : public platform::SyntheticInput {
public:
    explicit TimedInput(std::shared_ptr<platform::SyntheticInput> inner) : inner_(std::move(inner)) {}
    unsigned send_input(std::span<const platform::InputRecord> records) override {
        for (const auto& r : records)
            if (r.type == platform::INPUT_MOUSE && (r.mi.dwFlags & platform::MOUSEEVENTF_MOVE)) note();
        return inner_->send_input(records);
    }
    bool set_cursor_pos(int x, int y) override {
        const bool ok = inner_->set_cursor_pos(x, y);
        note();
        return ok;
    }
    std::optional<platform::Point> get_cursor_pos() override { return inner_->get_cursor_pos(); }
    unsigned map_virtual_key(unsigned code, unsigned map_type) override { return inner_->map_virtual_key(code, map_type); }
    int16_t vk_key_scan(char16_t ch) override { return inner_->vk_key_scan(ch); }
    int16_t get_key_state(int vk) override { return inner_->get_key_state(vk); }

    // The first cursor move since the last call, if any.
    std::optional<Clock::time_point> take() {
        std::lock_guard lock(mutex_);
        auto t = first_;
        first_.reset();
        return t;
    }

private:
    void note() {
        std::lock_guard lock(mutex_);
        if (!first_) first_ = Clock::now();
    }
    std::shared_ptr<platform::SyntheticInput> inner_;
    std::mutex mutex_;
    std::optional<Clock::time_point> first_;
};

// Recording services whose input is timed; through X11 when `x11` and a display can be opened.
std::shared_ptr<TimedInput> timed_services(platform::Services& services, bool x11) {
    auto rec = std::make_shared<platform::RecordingBackend>();
    rec->keep_journal = false;
    rec->keep_records = false;
    services = platform::make_recording_services(rec);
    if (x11) {
        auto connection = platform::X11Connection::open();
        if (!connection) return nullptr;
        services.input = std::make_shared<platform::X11Input>(connection);
        services.screens = std::make_shared<platform::X11Screens>(connection);
    }
    auto timed = std::make_shared<TimedInput>(services.input);
    services.input = timed;
    return timed;
}

// The eye networks in `root`; false (and the run skipped) when setup did not install them.
bool eye_networks(benchmark::State& state, const testing::ScopedDataRoot& root) {
    const bool installed =
        std::filesystem::exists(root.file("ml_models/eye/intel/face-detection-retail-0004/FP32/face-detection-retail-0004.xml")) &&
        testing::install_generated_eye_networks(root.data_dir());
    if (!installed) state.SkipWithError("the eye networks are not installed (setup)");
    return installed;
}

// The astronaut swaying 40 pixels to each side over four seconds, as the camera hands the frames on
// (mirrored); empty when the photograph is missing.
std::vector<cv::Mat> swaying_astronaut() {
    std::vector<cv::Mat> frames;
    for (int i = 0; i < 120; ++i) {
        const cv::Mat scene = test_images::astronaut_scene(80 + static_cast<int>(std::lround(40 * std::sin(2 * M_PI * i / 120.0))));
        if (scene.empty()) return {};
        cv::Mat mirrored;
        cv::flip(scene, mirrored, 1);
        frames.push_back(mirrored);
    }
    return frames;
}

// One frame after another through the model in `mode` (the data folder's own when empty).
void model_frames(benchmark::State& state, testing::ScopedDataRoot& root, const std::vector<cv::Mat>& frames,
                  bool x11, const std::string& mode = {}) {
    if (!mode.empty()) root.set("mode_controller.json", "current_mode", Value(mode));
    platform::Services services;
    auto timed = timed_services(services, x11);
    if (!timed) return state.SkipWithError("no X display");
    platform::ScopedServices scope(services);
    View view(true, true, std::make_unique<testing::NullWindow>());
    Model model;
    RunContext context;
    ModeController controller(context, model, &view);
    std::size_t n = 0;
    for (auto _ : state) {
        Meter meter;
        paced(state, meter, [&] { model.process_frame(frames[n++ % frames.size()]); },
              [&](Clock::time_point t0) {
                  if (auto moved = timed->take()) meter.latency(ms(*moved - t0));
              });
    }
    controller.close();
}

// A camera in memory: the given frames at 30 per second, or no camera at all when empty.
class MemoryCameraFactory : public CaptureFactory {
public:
    std::vector<cv::Mat> frames;
    std::atomic<int64_t> delivered_ns{0};  // when the newest frame left the device

    std::unique_ptr<CaptureDevice> open(int) override { return std::make_unique<Device>(*this, !frames.empty()); }

private:
    class Device : public CaptureDevice {
    public:
        Device(MemoryCameraFactory& owner, bool open) : owner_(owner), open_(open) {}
        bool isOpened() const override { return open_; }
        bool read(cv::Mat& frame) override {
            if (!open_) return false;
            std::this_thread::sleep_until(next_);
            next_ = std::max(next_ + kFramePeriod, Clock::now());
            frame = owner_.frames[n_++ % owner_.frames.size()].clone();
            owner_.delivered_ns = Clock::now().time_since_epoch().count();
            return true;
        }
        bool set(int, double) override { return true; }
        void release() override { open_ = false; }

    private:
        MemoryCameraFactory& owner_;
        bool open_;
        Clock::time_point next_ = Clock::now();
        std::size_t n_ = 0;
    };
};

// The program state of this process: one data folder, one camera, one window that shows nothing.
struct Program {
    Program() {
        VexmoroAPI::set_window_factory([] { return std::make_unique<testing::NullWindow>(); });
        Camera::set_capture_factory(camera);
        load_package();
        VexmoroAPI::define();
        // Closed, so each start opens the camera again as the run in question wants it.
        Camera::getinstance().close();
        shipped_mode = VexmoroAPI::get_mode_editor().get_data("current_mode").as_text();
    }
    testing::ScopedDataRoot root;
    std::shared_ptr<MemoryCameraFactory> camera = std::make_shared<MemoryCameraFactory>();
    std::string shipped_mode;  // the data folder's current mode before any run changed it
};

Program& program() {
    static Program p;
    return p;
}

// Runs the program loop for the measured time in `mode` (the data folder's own mode when empty);
// the camera sets the pace.
void program_loop(benchmark::State& state, std::vector<cv::Mat> frames, const std::string& mode = {}) {
    platform::Services services;
    auto timed = timed_services(services, false);
    platform::ScopedServices scope(services);
    Program& p = program();
    p.camera->frames = std::move(frames);
    const bool camera = !p.camera->frames.empty();
    // The mode the start reads from the data folder; written through the class's own mode editor,
    // which shares the file with the running system (an earlier run may have left another mode).
    const std::string run_mode = mode.empty() ? p.shipped_mode : mode;
    VexmoroAPI::get_mode_editor().update("current_mode", Value(run_mode));
    VexmoroAPI::get_mode_editor().save();
    for (auto _ : state) {
        VexmoroAPI::start();
        Meter meter;
        const auto warm_up_end = Clock::now() + kWarmUpFrames * kFramePeriod;
        while (Clock::now() < warm_up_end) VexmoroAPI::run();
        timed->take();
        meter.start();
        const auto end = Clock::now() + kMeasuredFrames * kFramePeriod;
        while (Clock::now() < end) {
            VexmoroAPI::run();
            const Clock::time_point done = Clock::now();
            const Clock::time_point delivered{Clock::duration(p.camera->delivered_ns.load())};
            if (camera)
                meter.frame(ms(done - delivered));
            else
                meter.frame();
            if (auto moved = timed->take()) meter.latency(ms(*moved - delivered));
        }
        meter.report(state);
        // Without a camera the loop runs at whatever pace the failure frames come; what counts is
        // the CPU per 1/30 s.
        if (!camera) state.counters["cpu_ms/frame"] = state.counters["cores"] * ms(kFramePeriod);
        // A mode left during the run (a hand lost, a gesture seen) measured something else.
        const std::string final_mode = VexmoroAPI::mode_controller()->current_mode();
        if (final_mode != run_mode) state.SkipWithError(("the mode changed to " + final_mode).c_str());
        auto stopping = std::async(std::launch::async, [] { VexmoroAPI::stop(); });
        while (stopping.wait_for(0ms) != std::future_status::ready) VexmoroAPI::run();
        stopping.get();
    }
}

// The tracked runs' frames (red-green-blue, as the solutions take them); empty when the photograph
// is missing.
cv::Mat hand_frame() { return test_images::hand_photo(); }

cv::Mat pose_frame() {
    const cv::Mat photo = test_images::astronaut_photo();
    if (photo.empty()) return {};
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(128, 128, 128)), small;
    cv::resize(photo, small, cv::Size(480, 480), 0, 0, cv::INTER_AREA);
    small.copyTo(frame(cv::Rect(80, 0, 480, 480)));
    return frame;
}

// A camera frame from which the program makes that frame again: blue-green-red, and mirrored, as the
// program mirrors what the camera delivers.
std::vector<cv::Mat> camera_frames(const cv::Mat& rgb) {
    cv::Mat bgr, mirrored;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    cv::flip(bgr, mirrored, 1);
    return {mirrored};
}

void tracked_hand(benchmark::State& state) {
    const cv::Mat frame = hand_frame();
    if (frame.empty()) return state.SkipWithError("handSrc.jpg missing: run tools/setup.sh");
    HandsOptions options;
    options.max_num_hands = 1;
    HandsSolution solution(options);
    for (auto _ : state) {
        Meter meter;
        bool lost = false;
        paced(state, meter, [&] { lost = lost || solution.process(frame).multi_hand_landmarks.size() != 1; });
        if (lost || solution.palm_detections_run() != 1) state.SkipWithError("the hand was not tracked");
    }
}

void tracked_pose(benchmark::State& state) {
    const cv::Mat frame = pose_frame();
    if (frame.empty()) return state.SkipWithError("astronaut.png missing: run tools/setup.sh");
    PoseSolution solution;
    for (auto _ : state) {
        Meter meter;
        bool lost = false;
        paced(state, meter, [&] { lost = lost || !solution.process(frame).pose_landmarks; });
        if (lost || solution.pose_detections_run() != 1) state.SkipWithError("the person was not tracked");
    }
}

// One model alone, one run per frame, with a given number of intra-op threads: the measurement that
// chooses each model's thread count (the least CPU that keeps the wall time goals).
void model_threads(benchmark::State& state, const std::string& stem, std::vector<int64_t> shape,
                   std::vector<std::string> outputs, int threads) {
    inference::OnnxRuntimeEngine engine(threads);
    auto model = engine.load(inference::model_file(stem + engine.file_suffix()));
    inference::Tensor input{shape, std::vector<float>(shape[1] * shape[2] * shape[3])};
    cv::randu(cv::Mat(1, static_cast<int>(input.data.size()), CV_32F, input.data.data()), 0.0, 1.0);
    for (auto _ : state) {
        Meter meter;
        paced(state, meter, [&] { benchmark::DoNotOptimize(model->run({{"input_1", &input}}, outputs)); });
    }
}

const bool registered = [] {
    cv::setNumThreads(1);  // as the program's load step sets it
    auto add = [](const char* name, std::function<void(benchmark::State&)> run) {
        benchmark::RegisterBenchmark(name, [run](benchmark::State& s) { run(s); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    add("Head/model/recording", [](benchmark::State& s) {
        testing::ScopedDataRoot root;
        model_frames(s, root, face_frames(), false);
    });
    add("Head/model/x11", [](benchmark::State& s) {
        testing::ScopedDataRoot root;
        model_frames(s, root, face_frames(), true);
    });
    add("Head/program/recording", [](benchmark::State& s) { program_loop(s, face_frames()); });
    add("TrackedHand", tracked_hand);
    add("TrackedPose", tracked_pose);
    add("Hand/program", [](benchmark::State& s) {
        const cv::Mat frame = hand_frame();
        if (frame.empty()) return s.SkipWithError("handSrc.jpg missing: run tools/setup.sh");
        program_loop(s, camera_frames(frame), "hand_mouse");
    });
    add("Pose/program", [](benchmark::State& s) {
        const cv::Mat frame = pose_frame();
        if (frame.empty()) return s.SkipWithError("astronaut.png missing: run tools/setup.sh");
        program_loop(s, camera_frames(frame), "body_exercise");
    });
    add("NoCamera/program", [](benchmark::State& s) { program_loop(s, {}); });
    add("NoCamera/program/window", [](benchmark::State& s) {
        if (!std::getenv("DISPLAY")) return s.SkipWithError("no X display for the window");
        program();  // made first: it sets the window that shows nothing
        VexmoroAPI::set_window_factory(make_highgui_window);
        program_loop(s, {});
        VexmoroAPI::set_window_factory([] { return std::make_unique<testing::NullWindow>(); });
    });
    add("Eye/model", [](benchmark::State& s) {
        testing::ScopedDataRoot root;
        const std::vector<cv::Mat> frames = swaying_astronaut();
        if (frames.empty()) return s.SkipWithError("astronaut.png missing: run tools/setup.sh");
        if (eye_networks(s, root)) model_frames(s, root, frames, false, "eye_gaze");
    });
    add("Eye/program", [](benchmark::State& s) {
        std::vector<cv::Mat> frames = swaying_astronaut();
        if (frames.empty()) return s.SkipWithError("astronaut.png missing: run tools/setup.sh");
        if (eye_networks(s, program().root)) program_loop(s, std::move(frames), "eye_gaze");
    });
    for (const auto& m : bench::landmark_models())
        for (int threads : {1, 2, 3, 4}) {
            const std::string name = std::string("Model/") + m.stem + "/threads:" + std::to_string(threads);
            add(name.c_str(), [m, threads](benchmark::State& s) { model_threads(s, m.stem, m.shape, m.outputs, threads); });
        }
    return true;
}();

}  // namespace
}  // namespace vexmoro
