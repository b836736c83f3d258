#pragma once
// Small fakes for the engine tests: a position whose primitive states are the boolean landmarks of
// its body part, a scripted detector, module classes built around them and an event that logs.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "common/errors.hpp"
#include "common/value.hpp"
#include "core/gesture.hpp"
#include "core/module.hpp"
#include "core/position.hpp"
#include "core/raw_data.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro::testing {

// A primitive state carried as a landmark: x 1 (true) or 0 (false), marked by a visibility.
inline Landmark flag(bool state) { return Landmark{state ? 1.0 : 0.0, 0, 0, 1.0}; }

// Primitive states are read from landmarks of the same name made by flag(); a landmark without a
// visibility is "not calculated". Counts get_primitive calls so tests can see short-circuiting.
class FlagPosition : public Position {
public:
    FlagPosition(LandmarkMapPtr raw_data, std::optional<NameSet> used_primitives)
        : raw_data_(std::move(raw_data)) {
        if (used_primitives) {
            names_ = *used_primitives;
        } else if (raw_data_) {
            for (const auto& entry : *raw_data_) names_.insert(entry.first);
        }
    }
    PrimitiveState get_primitive(const std::string& name) const override {
        ++queries;
        if (!raw_data_ || !names_.count(name)) return std::nullopt;
        const Landmark* lm = raw_data_->find(name);
        if (!lm || !lm->visibility) return std::nullopt;
        return lm->x != 0;
    }
    std::optional<Landmark> get_landmark(const std::string& name) const override {
        const Landmark* lm = raw_data_ ? raw_data_->find(name) : nullptr;
        if (!lm) return std::nullopt;
        return *lm;
    }
    NameSet get_primitives_names() const override { return names_; }

    mutable std::atomic<int> queries{0};

private:
    LandmarkMapPtr raw_data_;
    NameSet names_;
};

// What the scripted detector of a fake module adds in the next frame, and what it saw.
struct DetectorScript {
    // body part -> primitive name -> state, added to the record every frame as flag landmarks.
    std::map<std::string, std::map<std::string, bool>> landmarks;
    // Thrown after adding the landmarks, when set.
    std::optional<std::string> fail_with;
    int calls = 0;
    std::thread::id last_thread;
    const uchar* last_image_data = nullptr;
    // When keep_images is set, the detector keeps (shares, as a module may) every image it is given.
    bool keep_images = false;
    std::vector<cv::Mat> kept_images;

    void set(const std::string& bodypart, const std::string& name, bool state) { landmarks[bodypart][name] = state; }
};

class ScriptedDetector : public LandmarkDetector {
public:
    explicit ScriptedDetector(std::shared_ptr<DetectorScript> script) : script_(std::move(script)) {}
    void get_raw_data(RawData& raw_data, const cv::Mat& image) override {
        ++script_->calls;
        script_->last_thread = std::this_thread::get_id();
        script_->last_image_data = image.data;
        if (script_->keep_images) script_->kept_images.push_back(image);
        for (const auto& [bodypart, entries] : script_->landmarks) {
            for (const auto& [name, state] : entries) raw_data.add_landmark(bodypart, name, flag(state));
        }
        if (script_->fail_with) throw RuntimeError(*script_->fail_with);
    }

private:
    std::shared_ptr<DetectorScript> script_;
};

// A module class (not a static one: each test makes its own) around a scripted detector.
inline ModuleClass make_module_class(NameSet tracker_names, std::shared_ptr<DetectorScript> script,
                                     std::optional<int64_t> queue_size = 5) {
    ModuleClass c;
    c._position_class = position_class<FlagPosition>();
    c._gesture_class = [queue_size](const std::string& name, PositionChecker checker,
                                    PositionTrackerPtr tracker) -> GesturePtr {
        return std::make_shared<Gesture>(name, std::move(checker), std::move(tracker), queue_size);
    };
    c._landmark_detector_class = [script]() -> std::unique_ptr<LandmarkDetector> {
        return std::make_unique<ScriptedDetector>(script);
    };
    c._tracker_names = std::move(tracker_names);
    return c;
}

// Exposes a module's internals to the tests.
class OpenModule : public Module {
public:
    explicit OpenModule(ModuleClass& c) : Module(c) {}
    using Module::_gesture_name_to_factory;
    using Module::_position_trackers;
    using Module::_primitive_to_gesture_factories;
};

// An event whose state is "every watched slot holds a gesture" and which logs every call into a
// log shared with other events, so tests can check the order of calls across events.
class LoggingEvent : public SimpleGestureEvent {
public:
    using Log = std::vector<std::string>;

    // Watches the given gesture names on body-part type "part"; body parts map to "part".
    LoggingEvent(std::string name, NameSet gestures, std::shared_ptr<Log> log,
                 NameSet bodyparts = {"head", "Left", "Right", "body"})
        : SimpleGestureEvent(gestures, {"fire"}, {"part"}), name_(std::move(name)), log_(std::move(log)) {
        for (const auto& g : gestures) _gestures["part"][g] = nullptr;
        BodypartNames names;
        for (const auto& b : bodyparts) names[b] = "part";
        set_bodypart_names(names);
    }

    void set_up() override { log("set_up"); }
    void force_deactivate() override { log("force_deactivate"); }
    void update() override {
        log("update");
        if (on_update) on_update();
    }
    bool get_state() override {
        bool state = SimpleGestureEvent::get_state();
        log(std::string("get_state=") + (state ? "1" : "0"));
        return state;
    }
    void notify_gesture_activated(const GesturePtr& g) override {
        log("activated " + g->get_name() + "@" + g->get_bodypart_name());
        SimpleGestureEvent::notify_gesture_activated(g);
    }
    void notify_gesture_deactivated(const GesturePtr& g) override {
        log("deactivated " + g->get_name() + "@" + g->get_bodypart_name());
        SimpleGestureEvent::notify_gesture_deactivated(g);
    }
    bool _check_state() override {
        if (forced_state) {
            _state = *forced_state;
            return _state;
        }
        bool all = !_gestures.empty();
        for (const auto& [type, slots] : _gestures) {
            for (const auto& [gname, g] : slots) all = all && g != nullptr;
        }
        _state = all;
        return _state;
    }

    std::optional<bool> forced_state;
    std::function<void()> on_update;
    using SimpleGestureEvent::_gestures;

private:
    void log(const std::string& what) { log_->push_back(name_ + ": " + what); }
    std::string name_;
    std::shared_ptr<Log> log_;
};

}  // namespace vexmoro::testing
