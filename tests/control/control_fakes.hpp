#pragma once
// Fakes for the wiring tests: module classes whose detector finds nothing (and which count how
// often they are made, prepared and calibrated), and an event type that logs its life and lets a
// test fire its triggers.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "common/value.hpp"
#include "core/module.hpp"
#include "core/position.hpp"
#include "core/run_context.hpp"
#include "gesture_events/event_registry.hpp"
#include "gesture_events/simple_gesture_event.hpp"
#include "gesture_loader.hpp"

namespace vexmoro::testing {

// Finds nothing; counts the frames it looked at.
class NoLandmarks : public LandmarkDetector {
public:
    explicit NoLandmarks(std::shared_ptr<int> frames = std::make_shared<int>(0)) : frames_(std::move(frames)) {}
    void get_raw_data(RawData&, const cv::Mat&) override { ++*frames_; }

private:
    std::shared_ptr<int> frames_;
};

class NonePosition : public Position {
public:
    NonePosition(LandmarkMapPtr, std::optional<NameSet> used) : used_(used.value_or(NameSet{})) {}
    PrimitiveState get_primitive(const std::string&) const override { return std::nullopt; }
    std::optional<Landmark> get_landmark(const std::string&) const override { return std::nullopt; }
    NameSet get_primitives_names() const override { return used_; }

private:
    NameSet used_;
};

struct FakeModuleCounts {
    std::shared_ptr<int> frames = std::make_shared<int>(0);  // frames the detectors looked at
    int created = 0;
    int prepared = 0;
    std::vector<Value> calibrations;
    CalibrationResult calibration_result;  // what each calibration returns
    std::optional<std::string> calibration_fails_with;
    bool files_missing = false;  // the module cannot be made, as a module without its model files
};

// A module class named `name` with one tracker; counts go to `counts`.
inline std::unique_ptr<ModuleClass> make_fake_module_class(const std::string& tracker,
                                                           std::shared_ptr<FakeModuleCounts> counts) {
    auto c = std::make_unique<ModuleClass>();
    c->_position_class = position_class<NonePosition>();
    c->_landmark_detector_class = [counts] { return std::make_unique<NoLandmarks>(counts->frames); };
    c->_tracker_names = {tracker};
    c->_do_pre_initialization = [counts] { ++counts->prepared; };
    c->_calibrate = [counts](const Value& params) {
        counts->calibrations.push_back(params);
        if (counts->calibration_fails_with) throw RuntimeError(*counts->calibration_fails_with);
        return counts->calibration_result;
    };
    ModuleClass* self = c.get();
    c->_create = [self, counts](RunContext&) -> ModulePtr {
        if (counts->files_missing) throw FileNotFoundError("its model files are missing");
        ++counts->created;
        return std::make_shared<Module>(*self);
    };
    return c;
}

// The five module names backed by fake classes for as long as it lives.
class FakeModules {
public:
    FakeModules() {
        std::vector<std::pair<std::string, std::function<ModuleClass&()>>> classes;
        const std::pair<const char*, const char*> trackers[] = {
            {"hand", "Right"}, {"speech", "speech"}, {"body", "body"}, {"head", "head"}, {"eye", "eye"}};
        for (const auto& [name, tracker] : trackers) {
            counts[name] = std::make_shared<FakeModuleCounts>();
            classes_[name] = make_fake_module_class(tracker, counts[name]);
            // As the real classes: speech is the one module whose input is not the camera.
            classes_[name]->_runs_without_camera = std::string(name) == "speech";
            ModuleClass* c = classes_[name].get();
            classes.emplace_back(name, [c]() -> ModuleClass& { return *c; });
        }
        scope_ = std::make_unique<ScopedModuleClasses>(classes);
    }
    std::map<std::string, std::shared_ptr<FakeModuleCounts>> counts;

private:
    std::map<std::string, std::unique_ptr<ModuleClass>> classes_;
    std::unique_ptr<ScopedModuleClasses> scope_;
};

// An event watching the gestures it is given on body-part type "part", with the triggers
// "fire" and "other". Each instance logs into a shared log under its "label". An "active" one is
// in force from the start and fires "fire" at every update.
class FakeEvent : public SimpleGestureEvent {
public:
    using Log = std::vector<std::string>;
    static std::shared_ptr<Log>& log() {
        static auto l = std::make_shared<Log>();
        return l;
    }
    static std::vector<std::weak_ptr<FakeEvent>>& made() {
        static std::vector<std::weak_ptr<FakeEvent>> events;
        return events;
    }

    FakeEvent(std::string label, std::vector<std::string> gestures, const RunContext* context = nullptr,
              bool active = false)
        : SimpleGestureEvent(NameSet(gestures.begin(), gestures.end()), {"fire", "other"}, {"part"}),
          label_(std::move(label)),
          context_(context),
          active_(active) {
        for (const auto& g : gestures) _gestures["part"][g] = nullptr;
        log()->push_back("construct " + label_);
    }
    void set_trigger_functions(const TriggerFunctions& funcs) override {
        log()->push_back("bind " + label_);
        SimpleGestureEvent::set_trigger_functions(funcs);
    }
    void set_up() override {
        log()->push_back("set_up " + label_);
        if (context_) mode_at_set_up = context_->mode();
    }
    void force_deactivate() override {
        deactivated = true;
        log()->push_back("force_deactivate " + label_);
        if (on_deactivate) on_deactivate();
    }
    void update() override {
        if (active_) fire_();
    }
    bool _check_state() override { return _state = active_; }

    // Calls the action bound to a trigger.
    void fire(const std::string& trigger) { (trigger == "fire" ? fire_ : other_)(); }
    bool bound(const std::string& trigger) const { return _triggers.bound(trigger); }
    const std::string& label() const { return label_; }
    bool deactivated = false;
    std::function<void()> on_deactivate;  // what the event finishes as it is switched out
    // The mode published when the event was set up.
    std::string mode_at_set_up;

private:
    std::string label_;
    const RunContext* context_;
    bool active_;
    Trigger<> fire_{_triggers, "fire"};
    Trigger<> other_{_triggers, "other"};
};

// Registers "FakeEvent" (args: "label", "gestures" default [], "active" default false) while it lives.
class FakeEventType {
public:
    FakeEventType()
        : scope_({EventEntry{"FakeEvent", [](const Value& args, RunContext& context) -> std::shared_ptr<GestureEvent> {
                                 NamedArgs named("FakeEvent", args,
                                                 {"label", {"gestures", Value::list()}, {"active", Value(false)}});
                                 auto event = std::make_shared<FakeEvent>(named.get<std::string>(0),
                                                                          named.get<std::vector<std::string>>(1),
                                                                          &context, named.get<bool>(2));
                                 FakeEvent::made().push_back(event);
                                 return event;
                             }}}) {
        FakeEvent::log()->clear();
        FakeEvent::made().clear();
    }

    // Live events by label (those the model still holds and that were not switched out).
    static std::vector<std::shared_ptr<FakeEvent>> live() {
        std::vector<std::shared_ptr<FakeEvent>> out;
        for (const auto& w : FakeEvent::made()) {
            if (auto e = w.lock(); e && !e->deactivated) out.push_back(e);
        }
        return out;
    }
    static std::shared_ptr<FakeEvent> live_one(const std::string& label) {
        for (const auto& e : live()) {
            if (e->label() == label) return e;
        }
        return nullptr;
    }
    static std::vector<std::string> live_labels() {
        std::vector<std::string> out;
        for (const auto& e : live()) out.push_back(e->label());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    ScopedEventTypes scope_;
};

}  // namespace vexmoro::testing
