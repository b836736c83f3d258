// Engine overhead of Model::process_frame: fake modules whose detectors do no real work, with 50
// gestures (all held active) and 50 events (all active), on a 640x480 frame. Arguments: number of
// modules, frame rows (480; 1 shows the cost without the per-worker frame copies).
//   cmake --build build --target bench_model_process_frame && ./build/bench_model_process_frame
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "core/engine_fakes.hpp"
#include "core/model.hpp"

namespace vexmoro {
namespace {

constexpr int kGestures = 50;

// Adds a fixed handful of primitive flags, so every gesture holds; no image processing.
class IdleDetector : public LandmarkDetector {
public:
    explicit IdleDetector(std::string bodypart) : bodypart_(std::move(bodypart)) {}
    void get_raw_data(RawData& raw_data, const cv::Mat&) override {
        raw_data.add_landmark(bodypart_, "on", testing::flag(true));
        raw_data.add_landmark(bodypart_, "off", testing::flag(false));
    }

private:
    std::string bodypart_;
};

// Reads its gesture's last position each frame, as real events do, and calls nothing.
class ReadingEvent : public SimpleGestureEvent {
public:
    explicit ReadingEvent(const std::string& gesture) : SimpleGestureEvent({gesture}, {"click"}, {"part"}) {
        _gestures["part"][gesture] = nullptr;
        gesture_ = gesture;
    }
    void update() override {
        const GesturePtr& g = _gestures["part"][gesture_];
        if (g) benchmark::DoNotOptimize(g->get_last_position());
    }
    bool _check_state() override {
        _state = _gestures["part"][gesture_] != nullptr;
        return _state;
    }

private:
    std::string gesture_;
};

void BM_ProcessFrame(benchmark::State& state) {
    const int modules = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<ModuleClass>> classes;
    Model model;
    BodypartNames bodyparts;
    for (int m = 0; m < modules; ++m) {
        std::string part = "part" + std::to_string(m);
        auto cls = std::make_unique<ModuleClass>();
        cls->_position_class = position_class<testing::FlagPosition>();
        cls->_gesture_class = [](const std::string& n, PositionChecker c, PositionTrackerPtr t) -> GesturePtr {
            return std::make_shared<Gesture>(n, std::move(c), std::move(t), 30);
        };
        cls->_landmark_detector_class = [part]() -> std::unique_ptr<LandmarkDetector> {
            return std::make_unique<IdleDetector>(part);
        };
        cls->_tracker_names = {part};
        model.add_module("m" + std::to_string(m), std::make_shared<Module>(*cls));
        classes.push_back(std::move(cls));
        bodyparts[part] = "part";
    }
    EventMap events;
    for (int g = 0; g < kGestures; ++g) {
        std::string name = "g" + std::to_string(g);
        model.add_gesture("m" + std::to_string(g % modules), name, {{"on", true}, {"off", false}});
        auto event = std::make_shared<ReadingEvent>(name);
        event->set_bodypart_names(bodyparts);
        events.emplace_back("e" + std::to_string(g), event);
    }
    model.switch_events({}, events);

    cv::Mat frame(static_cast<int>(state.range(1)), 640, CV_8UC3, cv::Scalar(10, 20, 30));
    model.process_frame(frame);  // activates every gesture and event
    if (model.get_activate_events().size() != kGestures) state.SkipWithError("events did not activate");

    for (auto _ : state) {
        RawData record = model.process_frame(frame);
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_ProcessFrame)->Args({1, 480})
    ->Args({2, 480})
    ->Args({5, 480})
    ->Args({5, 1})
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace vexmoro
