// Live matching of 10 registered custom gestures: one frame's update of every event, each with a
// full window, so every update builds a live trace and compares it.
#include <benchmark/benchmark.h>

#include <cmath>

#include "common/json.hpp"
#include "core/gesture.hpp"
#include "core/position.hpp"
#include "core/position_tracker.hpp"
#include "core/run_context.hpp"
#include "gesture_events/customized_gesture_event.hpp"
#include "support/data_root.hpp"

using namespace vexmoro;

namespace {

// Serves landmarks straight from the raw map it shares: a null map or an unknown name gives
// nullopt, and no primitive ever has a state.
class PointPosition : public Position {
public:
    PointPosition(LandmarkMapPtr raw, const std::optional<NameSet>&) : raw_(std::move(raw)) {}
    PrimitiveState get_primitive(const std::string&) const override { return std::nullopt; }
    std::optional<Landmark> get_landmark(const std::string& name) const override {
        const Landmark* found = raw_ ? raw_->find(name) : nullptr;
        return found ? std::optional<Landmark>(*found) : std::nullopt;
    }
    NameSet get_primitives_names() const override { return {}; }

private:
    LandmarkMapPtr raw_;
};

void BM_LiveMatchingOfTenGestures(benchmark::State& state) {
    vexmoro::testing::ScopedDataRoot root;
    root.set_config("customize_gestures/time_setting", Value(1e9));
    std::vector<Feature> triples;
    // Fifteen points on a straight line, from (3, -2, 0.1) at k = 1 to (45, -30, 1.5) at k = 15.
    for (int k = 1; k <= 15; ++k) triples.push_back({3.0 * k, -2.0 * k, 0.1 * k});
    // The library may call this function several times with growing iteration counts, so
    // class-wide state is cleared on entry as well as at the end.
    CustomizedGestureEvent::reset_class_state();
    RunContext context;
    std::vector<std::shared_ptr<CustomizedGestureEvent>> events;
    auto tracker = std::make_shared<PositionTracker>("Left", position_class<PointPosition>());
    int frame = 0;
    auto advance = [&] {
        // A slow circle: never still, never the recorded line, so every update compares.
        RawData raw;
        // At 0.05 radians a frame one turn takes about 126 frames; x and y stay within 0.3 to 0.7,
        // and the wrist keeps 0.1 below middle_base.
        const double a = frame++ * 0.05, x = 0.5 + 0.2 * std::cos(a), y = 0.5 + 0.2 * std::sin(a);
        raw.add_landmark("Left", "wrist", Landmark{x, y + 0.2, 0});
        raw.add_landmark("Left", "middle_base", Landmark{x, y + 0.1, 0});
        raw.add_landmark("Left", "index_tip", Landmark{x, y, 0});
        tracker->update(raw);
    };
    advance();
    auto gesture = std::make_shared<Gesture>("g0", [](const PositionPtr&) { return true; }, tracker);
    for (int i = 0; i < 10; ++i) {
        const std::string name = "g" + std::to_string(i);
        root.write_file("customize_gestures/" + name + ".json", compact_json(trace_to_value({{"Left", triples}})));
        auto e = std::make_shared<CustomizedGestureEvent>(context, name, "hand", "Left", 30, "Up", 60, 4.0 / 3, "go",
                                                          "index_tip", Value(0));
        e->set_bodypart_names({{"Left", "hand"}});
        events.push_back(e);
    }
    CustomizedGestureEvent::notify_audio_flag("go");
    for (auto& e : events) {
        // Puts the one shared gesture in place of the event's own, so a single gesture update per
        // frame serves all ten events. begin() is dereferenced unchecked: the "hand" map must
        // already hold an entry.
        e->get_all_gestures()["hand"].begin()->second = gesture;
        e->get_state();
    }
    // Untimed frames that fill the windows first, in the order tracker, gesture, events, since
    // each builds on the one before.
    for (int i = 0; i < 70; ++i) {
        advance();
        gesture->update();
        for (auto& e : events) e->update();
    }
    // The time per iteration also includes one tracker update and one gesture update.
    for (auto _ : state) {
        advance();
        gesture->update();
        for (auto& e : events) e->update();
    }
    CustomizedGestureEvent::reset_class_state();
}
BENCHMARK(BM_LiveMatchingOfTenGestures)->Unit(benchmark::kMicrosecond);

}  // namespace
