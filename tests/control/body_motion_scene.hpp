#pragma once
// A person's motion (support/body_motion) played to the program's model in one of its body modes:
// the body module's detector is replaced by one that hands out the motion's landmarks, one model
// frame per frame of motion, on a clock that moves 1/30 s a frame; everything after the detector
// (body positions, classifier, smoothing, gestures, the mode's events and handlers, the view's
// counters, the synthetic keys) is the program's own, on the shipped data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "body_module/body_landmark_detector.hpp"
#include "body_module/body_module.hpp"
#include "body_module/body_position.hpp"
#include "common/clock.hpp"
#include "core/model.hpp"
#include "core/run_context.hpp"
#include "gesture_event_handlers/pydirect_directx_actions.hpp"
#include "mode_controller.hpp"
#include "platform/recording_backend.hpp"
#include "support/data_root.hpp"
#include "support/null_window.hpp"
#include "tools/display_elements/exercise_overlays.hpp"
#include "tools/view.hpp"
#include "tools/body_motion.hpp"
#include "tools/config.hpp"

namespace vexmoro::testing {

// The landmarks the next frames of the program are to find, as the body landmark detector writes
// them: the whole pose only when an ankle is in the picture, the five extremities always.
struct MotionStage {
    static MotionStage*& current() {
        static MotionStage* stage = nullptr;
        return stage;
    }
    const std::vector<body_motion::Landmarks>* frames = nullptr;
    std::size_t next = 0;
};

class MotionDetector : public LandmarkDetector {
public:
    void get_raw_data(RawData& raw_data, const cv::Mat&) override {
        MotionStage* stage = MotionStage::current();
        if (!stage || !stage->frames || stage->next >= stage->frames->size()) return;
        const body_motion::Landmarks& lm = (*stage->frames)[stage->next++];
        auto inside = [](const std::array<float, 3>& p) {
            return p[0] >= 0 && p[0] <= body_motion::kWidth && p[1] >= 0 && p[1] <= body_motion::kHeight;
        };
        // A person wholly outside the picture is no person to the tracker.
        if (std::none_of(lm.begin(), lm.end(), inside)) return;
        auto add = [&](const std::string& name, int index) {
            const auto& p = lm[static_cast<std::size_t>(index)];
            raw_data.add_landmark("body", name, Landmark{p[0], p[1], p[2], inside(p) ? 0.95 : 0.1});
        };
        if (inside(lm[27]) || inside(lm[28]))
            for (const auto& [name, index] : BodyLandmarkDetector::landmark_table()) add(name, index);
        for (const auto& [name, index] : BodyLandmarkDetector::extremity_table()) add(name, index);
    }
};

// While it lives, body modules find the landmarks of the motion stage instead of running the pose
// tracker, and count as set up (the scene installs the classifier itself); everything else of the
// body module's class stays as it is.
class ScopedMotionDetector {
public:
    ScopedMotionDetector()
        : previous_(BodyModule::module_class()._landmark_detector_class),
          was_set_up_(BodyModule::module_class()._pre_initialized) {
        BodyModule::module_class()._landmark_detector_class = landmark_detector_class<MotionDetector>();
        BodyModule::module_class()._pre_initialized = true;
    }
    ~ScopedMotionDetector() {
        BodyModule::module_class()._landmark_detector_class = previous_;
        BodyModule::module_class()._pre_initialized = was_set_up_;
    }
    ScopedMotionDetector(const ScopedMotionDetector&) = delete;
    ScopedMotionDetector& operator=(const ScopedMotionDetector&) = delete;

private:
    LandmarkDetectorClass previous_;
    bool was_set_up_;
};

// A synthetic key going down or up, in the frame (0 the first) whose update sent it.
struct KeyEvent {
    int frame;
    uint16_t scan;
    bool down;
};

// What a body mode made of a take.
struct MotionRun {
    Value counters;                  // the exercise display's counters; none when not shown
    int key_downs = 0, key_ups = 0;  // of the walking key "w"
    std::vector<KeyEvent> keys;      // every key, in order; keys still down at the end go up last
    int steering = 0;                // steering circles reached (the walking game names each on the console)
    double release_interval = 0;     // how long the walking key stays down after the last step, seconds
};

// Plays `take` to the model in `mode` of the shipped data folder, changed by `prepare` where one is
// given, then leaves the mode. The model, its mode controller and the view are the program's; only
// the camera loop is left out.
inline MotionRun play_motion(const body_motion::Take& take, const std::string& mode,
                             const std::function<void(ScopedDataRoot&)>& prepare = {}) {
    ScopedDataRoot root;
    root.set("mode_controller.json", "current_mode", Value(mode));
    if (prepare) prepare(root);
    ScopedMotionDetector motion;
    auto backend = std::make_shared<platform::RecordingBackend>();
    backend->cursor = {50, 50};
    platform::ScopedServices services(platform::make_recording_services(backend));
    ManualClock clock(1000.0);
    ScopedClock scoped_clock(clock);
    MotionStage stage;
    stage.frames = &take.frames;
    MotionStage::current() = &stage;

    ::testing::internal::CaptureStdout();
    // The body module's set-up reads the shipped samples once; every take starts with a fresh
    // smoother and hysteresis, as a fresh program would.
    static const std::shared_ptr<PoseClassification> classifier = [] {
        BodyModule::_do_pre_initialization();
        return BodyPosition::pose_classification();
    }();
    BodyPosition::pose_classification() = classifier;
    BodyPosition::filtered_pose_classification() = std::make_shared<EMASmoothing>();
    BodyPosition::classification_hysteresis() = std::make_shared<ClassificationHysteresis>();
    BodyPosition::load_class_settings(true);
    load_mode_controller_settings(true);
    MotionRun run;
    run.release_interval = Config::getinstance().get_data("events/exercise_events/exercise_release_interval").as_float();
    {
        View view(true, true, std::make_unique<NullWindow>());
        Model model;
        RunContext context;
        context.set_exercise_set(Config::getinstance().get_data("modules/body/mode").str());
        ModeController modes(context, model, &view);
        const cv::Mat blank(body_motion::kHeight, body_motion::kWidth, CV_8UC3, cv::Scalar(90, 90, 90));
        std::size_t seen = 0;
        auto note_keys = [&](int frame) {
            pydirect_directx_actions::wait_for_actions();
            for (; seen < backend->inputs.size(); ++seen) {
                const auto& r = backend->inputs[seen];
                if (r.type == platform::INPUT_KEYBOARD)
                    run.keys.push_back({frame, r.ki.wScan, !(r.ki.dwFlags & platform::KEYEVENTF_KEYUP)});
            }
        };
        for (int frame = 0; stage.next < take.frames.size(); ++frame) {
            clock.advance(1.0 / body_motion::kFps);
            model.process_frame(blank);
            note_keys(frame);
        }
        auto* counters = dynamic_cast<ExerciseDisplayElement*>(view.element("exercise_display_element"));
        if (counters) run.counters = counters->_exercise_repeats_dict.deep_copy();
        modes.close();
        note_keys(static_cast<int>(take.frames.size()));
    }
    const std::string console = ::testing::internal::GetCapturedStdout();
    MotionStage::current() = nullptr;
    std::istringstream lines(console);
    for (std::string line; std::getline(lines, line);)
        if (line == "up_walking" || line == "down_walking" || line == "left_walking" || line == "right_walking")
            run.steering += 1;
    for (const KeyEvent& key : run.keys) {
        if (key.scan != 17) continue;  // "w"
        (key.down ? run.key_downs : run.key_ups) += 1;
    }
    return run;
}

// The counters of the body_exercise mode.
inline const std::vector<std::string> kExerciseCounters = {"squat", "jumping_jack", "arm_raise", "walking"};

// What the exercise display shows for the counter `name`; -1 when it shows no such counter.
inline int counter(const MotionRun& run, const std::string& name) {
    if (!run.counters.is_map() || !run.counters.as_map().find(name)) return -1;
    return static_cast<int>(run.counters[name].as_int());
}

}  // namespace vexmoro::testing
