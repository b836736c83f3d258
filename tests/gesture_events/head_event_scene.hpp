#pragma once
// Drives one head event through frames the way the model does: gesture activations with their
// notices and a state read, gesture updates and deactivations with theirs, then the event's
// update and a state read. Gestures hold exactly in the frames a test names; the head's nose
// point of each frame is the landmark the gestures' positions carry. Trigger calls are recorded.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/gesture.hpp"
#include "core/position.hpp"
#include "core/position_tracker.hpp"
#include "gesture_events/simple_gesture_event.hpp"
#include "model_drive.hpp"

namespace vexmoro::testing {

// A position that only carries the landmarks of its record.
class LandmarkOnlyPosition : public Position {
public:
    LandmarkOnlyPosition(LandmarkMapPtr raw, const std::optional<NameSet>&) : raw_(std::move(raw)) {}
    PrimitiveState get_primitive(const std::string&) const override { return std::nullopt; }
    std::optional<Landmark> get_landmark(const std::string& name) const override {
        const Landmark* found = raw_ ? raw_->find(name) : nullptr;
        if (!found) return std::nullopt;
        return *found;
    }
    NameSet get_primitives_names() const override { return {}; }

private:
    LandmarkMapPtr raw_;
};

struct TriggerCall {
    std::string trigger;
    std::vector<Value> args;
};

class HeadEventScene {
public:
    using Nose = std::optional<std::pair<double, double>>;

    explicit HeadEventScene(std::shared_ptr<SimpleGestureEvent> event, const std::vector<std::string>& bound_triggers) {
        TriggerFunctions funcs;
        for (const auto& name : bound_triggers) {
            funcs.emplace_back(name, [this, name](const std::vector<Value>& args) { calls.push_back({name, args}); });
        }
        event->set_trigger_functions(funcs);
        event->set_bodypart_names({{"head", "head"}, {"speech", "speech"}});
        drive_.attach(std::move(event));
    }

    // One frame. `head` names the head gestures holding, `spoken` the speech gestures.
    void frame(Nose nose, const std::set<std::string>& head, const std::set<std::string>& spoken = {}) {
        RawData raw;
        if (nose) raw.add_landmark("head", "nose_point", Landmark{nose->first, nose->second});
        drive_.tracker("head").update(raw, NameSet{});
        drive_.tracker("speech").update(raw, NameSet{});
        std::set<ModelDrive::Key> holding;
        for (const auto& name : head) holding.insert({"head", name});
        for (const auto& name : spoken) holding.insert({"speech", name});
        if (drive_.step(std::move(holding))) ++updates;
    }

    // The same frame `count` times.
    void frames(int count, Nose nose, const std::set<std::string>& head, const std::set<std::string>& spoken = {}) {
        for (int i = 0; i < count; ++i) frame(nose, head, spoken);
    }

    void remove() { drive_.remove(); }
    bool active() const { return drive_.active(); }

    std::vector<TriggerCall> calls;
    int updates = 0;

private:
    ModelDrive drive_{{{"head", std::make_shared<PositionTracker>("head", position_class<LandmarkOnlyPosition>())},
                       {"speech", std::make_shared<PositionTracker>("speech", position_class<LandmarkOnlyPosition>())}}};
};

inline std::vector<std::string> trigger_names(const std::vector<TriggerCall>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.trigger);
    return out;
}

}  // namespace vexmoro::testing
