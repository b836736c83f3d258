#pragma once
// A model with a speech module that hears what the test says: the module has the speech module's own
// position and gesture classes, and a detector that adds the phrase of the frame in place of the
// microphone's. Events added to the scene have every trigger bound to a recorder.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "core/model.hpp"
#include "speech_module/speech_module.hpp"

namespace vexmoro::testing {

class SpeechScene {
public:
    struct Call {
        int frame;
        std::string event;
        std::string trigger;
        std::vector<Value> args;
    };

    SpeechScene() {
        module_class_ = SpeechModule::module_class();
        module_class_._landmark_detector_class = [this]() -> std::unique_ptr<LandmarkDetector> {
            return std::make_unique<PhraseDetector>(this);
        };
        module_ = std::make_shared<Module>(module_class_);
        model.add_module("speech", module_);
    }
    SpeechScene(const SpeechScene&) = delete;
    SpeechScene& operator=(const SpeechScene&) = delete;

    // A speech gesture named and required by the phrase, or with the primitives given.
    void add_gesture(const std::string& name, PrimitiveSet primitives = {}) {
        if (primitives.empty()) primitives = {Primitive{name, true}};
        model.add_gesture("speech", name, primitives);
    }

    // Adds the event under `name` with `triggers` bound to the recorder.
    void add_event(const std::string& name, const GestureEventPtr& event, const std::vector<std::string>& triggers) {
        switch_events({}, name, event, triggers);
    }

    // One switch, as a mode change makes it: the events `remove` leave, the event `name` comes.
    void switch_events(const NameList& remove, const std::string& name, const GestureEventPtr& event,
                       const std::vector<std::string>& triggers) {
        TriggerFunctions funcs;
        for (const auto& trigger : triggers) {
            funcs.emplace_back(trigger, [this, name, trigger](const std::vector<Value>& args) {
                calls.push_back({frame_number, name, trigger, args});
            });
        }
        event->set_trigger_functions(funcs);
        event->set_bodypart_names({{"speech", "speech"}});
        model.switch_events(remove, {{name, event}});
    }

    void remove_event(const std::string& name) { model.switch_events({name}, {}); }

    // One frame in which the listener's phrase is `heard`.
    void frame(const std::string& heard) {
        phrase_ = heard;
        ++frame_number;
        model.process_frame(cv::Mat());
    }

    Module& module() { return *module_; }

    Model model;
    std::vector<Call> calls;
    int frame_number = 0;

private:
    class PhraseDetector : public LandmarkDetector {
    public:
        explicit PhraseDetector(SpeechScene* scene) : scene_(scene) {}
        void get_raw_data(RawData& raw_data, const cv::Mat&) override {
            raw_data.add_landmark("speech", scene_->phrase_);
        }

    private:
        SpeechScene* scene_;
    };

    std::string phrase_;
    ModuleClass module_class_;
    ModulePtr module_;
};

}  // namespace vexmoro::testing
