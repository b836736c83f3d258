// The hand module's frame at 640x480 as the program runs it: Model::process_frame with the hand
// module and the shipped hand mouse mode (its gestures and events, triggers bound to nothing), on a
// real photograph of one hand. Tracked: "modules/hand/max_num_hands" 1, so the tracked hand spares
// the palm search; Detection: the shipped 2, so with one hand in view the palm search looks for a
// second one beside the tracking, every "modules/hand/palm_search_interval" frames. Also the hand
// position (22 primitives) alone.
//   cmake --build build --target bench_hand_module && ./build/bench_hand_module
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "core/model.hpp"
#include "core/run_context.hpp"
#include "gesture_events/event_registry.hpp"
#include "hand_module/hand_landmark_detector.hpp"
#include "hand_module/hand_module.hpp"
#include "hand_module/hand_position.hpp"
#include "support/ml_images.hpp"
#include "tools/config.hpp"
#include "tools/json_editors/event_editor.hpp"
#include "tools/json_editors/gesture_editor.hpp"
#include "tools/json_editors/mode_file.hpp"

namespace vexmoro {
namespace {

// The photograph of a left hand, unmirrored: as a camera frame it is the user's right hand.
const cv::Mat& frame_640x480() {
    static const cv::Mat frame = [] {
        cv::Mat rgb = test_images::hand_photo(), bgr;
        if (!rgb.empty()) cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
        return bgr;
    }();
    return frame;
}

// A model holding the hand module and the events of the shipped hand mouse mode.
std::unique_ptr<Model> hand_mouse_model(int max_num_hands) {
    setenv("VEXMORO_ROOT", VEXMORO_SOURCE_DIR, 1);
    Config::getinstance().get_editor().update("modules/hand/max_num_hands", Value(max_num_hands));
    auto model = std::make_unique<Model>();
    static RunContext context;
    model->add_module("hand", HandModule::module_class().create(context));
    const Value gestures = GestureEditor(true).get_all_data()["hand"];
    const Value events = EventEditor().get_all_data();
    EventMap to_add;
    // Read through the mode file's owner, as the mode controller reads it; the mode controller itself
    // would bind the triggers to the real handlers and store the mode in the shipped data folder.
    const Value mode = ModeFile().read_now()["modes"]["hand_mouse"];
    for (const Value& name : mode.as_list()) {
        const Value& entry = events[name.as_text()];
        // The mode's voice commands belong to the speech module, which is not measured here.
        bool hands_only = true;
        for (const auto& [part, type] : entry["bodypart_names_to_type"].as_map()) hands_only &= part == "Left" || part == "Right";
        if (!hands_only) continue;
        auto event = GestureEvents::get_event(entry["type"].as_text())(entry["args"], context);
        TriggerFunctions triggers;
        for (const auto& [trigger, target] : entry["triggers"].as_map())
            triggers.emplace_back(trigger, [](const std::vector<Value>& args) { benchmark::DoNotOptimize(args.size()); });
        event->set_trigger_functions(triggers);
        BodypartNames parts;
        for (const auto& [part, type] : entry["bodypart_names_to_type"].as_map()) parts[part] = type.as_text();
        event->set_bodypart_names(parts);
        for (const auto& g : event->get_all_used_gestures())
            model->add_gesture("hand", g, GestureEditor::to_primitive_set(gestures[g]));
        to_add.emplace_back(name.as_text(), event);
    }
    model->switch_events({}, to_add);
    return model;
}

void run_frames(benchmark::State& state, int max_num_hands) {
    if (frame_640x480().empty()) return state.SkipWithError("handSrc.jpg missing: run tools/setup.sh");
    auto model = hand_mouse_model(max_num_hands);
    for (int i = 0; i < 5; ++i) model->process_frame(frame_640x480().clone());  // the hand is found, then tracked
    for (auto _ : state) {
        state.PauseTiming();
        cv::Mat frame = frame_640x480().clone();  // the camera hands out a new image every frame
        state.ResumeTiming();
        model->process_frame(frame);
    }
}

void BM_HandModeFrameTracked(benchmark::State& state) { run_frames(state, 1); }
BENCHMARK(BM_HandModeFrameTracked)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_HandModeFrameWithDetection(benchmark::State& state) { run_frames(state, 2); }
BENCHMARK(BM_HandModeFrameWithDetection)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_HandPositionAllPrimitives(benchmark::State& state) {
    setenv("VEXMORO_ROOT", VEXMORO_SOURCE_DIR, 1);
    HandsOptions still;
    still.static_image_mode = true;
    HandLandmarkDetector detector(std::make_unique<HandsSolution>(still));
    RawData raw;
    detector.get_raw_data(raw, frame_640x480());
    const LandmarkMapPtr hand = raw.get_data("Right");
    if (!hand) return state.SkipWithError("no hand found");
    for (auto _ : state) {
        HandPosition position(hand);
        benchmark::DoNotOptimize(position.get_primitive("index_pinched"));
    }
}
BENCHMARK(BM_HandPositionAllPrimitives)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vexmoro
