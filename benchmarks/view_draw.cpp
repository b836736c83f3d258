// Per-frame cost of the preview: every overlay drawn into a 640x480 frame by the view, and the hand-over
// of a frame from the camera's capture thread to `read`. Uses the shipped data folder (read only).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "support/null_window.hpp"
#include "tools/camera.hpp"
#include "tools/display_elements/camera_notices.hpp"
#include "tools/view.hpp"

namespace vexmoro {
namespace {

using Clock = std::chrono::steady_clock;

cv::Mat scene() {
    cv::Mat m(480, 640, CV_8UC3);
    cv::randu(m, 0, 255);
    return m;
}

// Every registered element, in a state that draws.
void fill(View& view) {
    view.update_display_element("active_mode_name", {{"name", "Nose mouse"}});
    view.update_display_element("area_of_interest_element", {{"width_spacing", 0.6}, {"height_spacing", 0.6}});
    view.update_display_element("nose_box_display_element", {{"nose_box_size", 0.04},
                                                              {"nose_point", Value::tuple({0.52, 0.47})},
                                                              {"nose_box_centre", Value::tuple({0.5, 0.5})}});
    view.update_display_element("nose_bound_element", {{"direction", "both"}});
    view.update_display_element("transcribe_element", {{"transcribing", true}});
    view.update_display_element("correction_element", {{"correction_mode", true}, {"transcriber_required", true}});
    view.update_display_element("speaker_identification_element", {{"speaker_identification", true}});
    view.update_display_element("speaker_locked_element", {{"speaker_locked", true}});
    ValueMap exercises;
    for (int i = 0; i < 4; ++i) exercises.set("exercise_" + std::to_string(i), 10 * i);
    view.update_display_element("exercise_display_element", {{"exericses_repeats_dict", Value(exercises)}});
    ValueMap circles;
    for (int i = 0; i < 6; ++i)
        circles.set("t" + std::to_string(i), Value::tuple({Value::tuple({60 + 100 * i, 300}), i % 2 == 0, i}));
    view.update_display_element("extremity_circles_element", {{"extremity_circles_dict", Value(circles)}});
    Value tl = Value::tuple({220.0, 140.0}), br = Value::tuple({420.0, 340.0});
    view.update_display_element("facebox_display_element", {{"tl", tl}, {"br", br}});
    ValueList points;
    for (int i = 0; i < 68; ++i) points.push_back(Value::tuple({(i % 10) / 10.0, (i / 10) / 7.0}));
    view.update_display_element("face_landmark_display_element",
                                {{"landmarks", Value::tuple(points)}, {"headTl", tl}, {"headBr", br}});
    view.update_display_element("eye_gaze_display_element", {{"headTl", tl}, {"headBr", br},
                                                              {"landmarks", Value::tuple(points)},
                                                              {"gaze", Value::tuple({0.3, 0.1, -0.9})}});
    view.update_display_element("head_pos_display_element",
                                {{"headInfo", Value::tuple({10.5, -3.25, 2.0})}, {"headTl", tl}, {"headBr", br}});
    ButtonMap keys;
    ButtonSet hovered, clicked;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 10; ++c) {
            auto b = std::make_shared<Button>();
            b->text = std::string(1, static_cast<char>('A' + (r * 10 + c) % 26));
            b->x = 20 + 60 * c;
            b->y = 250 + 55 * r;
            b->width = 55;
            b->height = 50;
            b->font_size = 1.0;
            b->bg_colour = {80, 80, 80};
            keys.emplace_back(b->text, b);
            if (r == 1 && c < 2) hovered.insert(b);
            if (r == 1 && c == 0) clicked.insert(b);
        }
    view.update_display_element("in_air_keyboard_element",
                                {{"buttons", keys}, {"hovered_keys", hovered}, {"clicked_keys", clicked}});
    view.update_change_camera(true, 0);
}

// A view with every element in a drawing state, after its first shown frame.
struct FilledView {
    FilledView() {
        fill(view);
        view.update_display(frame);
    }
    View view{true, false, std::make_unique<testing::NullWindow>()};
    const cv::Mat source = scene();
    cv::Mat frame = source.clone();
};

void BM_DrawAllOverlays(benchmark::State& state) {
    FilledView f;
    for (auto _ : state) {
        f.source.copyTo(f.frame);  // a fresh camera frame
        benchmark::DoNotOptimize(f.view.update_display(f.frame));
    }
}
BENCHMARK(BM_DrawAllOverlays)->Unit(benchmark::kMicrosecond);

// What a running system usually shows: the mode label, the area of interest, the nose box and
// the view's own notices (low-light test included), after the help hint's first ten seconds.
void BM_DrawUsualOverlays(benchmark::State& state) {
    View view(true, false, std::make_unique<testing::NullWindow>());
    view.update_display_element("active_mode_name", {{"name", "Head: nose pointer, facial clicks"}});
    view.update_display_element("area_of_interest_element", {{"width_spacing", 0.6}, {"height_spacing", 0.6}});
    view.update_display_element("nose_box_display_element", {{"nose_box_size", 0.04},
                                                              {"nose_point", Value::tuple({0.52, 0.47})},
                                                              {"nose_box_centre", Value::tuple({0.5, 0.5})}});
    const cv::Mat source = scene();
    cv::Mat frame = source.clone();
    view.update_display(frame);
    if (auto* help = dynamic_cast<HelpMessageElement*>(view.element("help_message_element"))) help->_show = false;
    for (auto _ : state) {
        source.copyTo(frame);
        benchmark::DoNotOptimize(view.update_display(frame));
    }
}
BENCHMARK(BM_DrawUsualOverlays)->Unit(benchmark::kMicrosecond);

// A 30 frames-per-second camera that notes when it handed each frame over.
class TimedDevice : public CaptureDevice {
public:
    explicit TimedDevice(std::atomic<int64_t>* delivered) : delivered_(delivered), frame_(scene()) {}
    bool isOpened() const override { return true; }
    bool read(cv::Mat& frame) override {
        std::this_thread::sleep_until(next_);
        next_ = std::max(next_, Clock::now()) + std::chrono::microseconds(33333);
        frame_.copyTo(frame);
        delivered_->store(Clock::now().time_since_epoch().count());
        return true;
    }
    bool set(int, double) override { return true; }
    void release() override {}

private:
    std::atomic<int64_t>* delivered_;
    cv::Mat frame_;
    Clock::time_point next_ = Clock::now();
};

class TimedFactory : public CaptureFactory {
public:
    std::unique_ptr<CaptureDevice> open(int) override { return std::make_unique<TimedDevice>(&delivered); }
    std::atomic<int64_t> delivered{0};
};

// From the device delivering a frame to `read` returning it (mirroring and the hand-out copy on the
// capture thread included), as the frame loop sees it when it waits for the next frame.
void BM_CameraHandOver(benchmark::State& state) {
    auto factory = std::make_shared<TimedFactory>();
    Camera camera(factory);
    camera.read();
    for (auto _ : state) {
        auto got = camera.read();
        auto now = Clock::now().time_since_epoch().count();
        state.SetIterationTime(std::chrono::duration<double>(Clock::duration(now - factory->delivered.load())).count());
        benchmark::DoNotOptimize(got.frame.data);
    }
}
BENCHMARK(BM_CameraHandOver)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(60);

// A frame loop slower than the camera: the frame is already waiting, so `read` only takes it.
void BM_CameraReadWaitingFrame(benchmark::State& state) {
    auto factory = std::make_shared<TimedFactory>();
    Camera camera(factory);
    camera.read();
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        state.ResumeTiming();
        benchmark::DoNotOptimize(camera.read().frame.data);
    }
}
BENCHMARK(BM_CameraReadWaitingFrame)->Unit(benchmark::kMicrosecond)->Iterations(30);

// Each element by itself, in creation order.
void BM_EachElement(benchmark::State& state) {
    FilledView f;
    auto names = f.view.element_names();
    // 18 elements exist when the frame rate is not shown, 19 when it is.
    if (static_cast<std::size_t>(state.range(0)) >= names.size()) {
        state.SkipWithError("no element at this place");
        return;
    }
    const std::string name = names[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(name);
    DisplayElement* e = f.view.element(name);
    for (auto _ : state) {
        f.source.copyTo(f.frame);
        e->update_display(f.frame);
    }
}
BENCHMARK(BM_EachElement)->DenseRange(0, 18)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vexmoro
