#pragma once
// Drives one hand event through frames the way the model does: the hands' positions are built
// from the landmark maps of the frame (real HandPositions), the gestures a test names start with
// their notices and a state read, every gesture is updated, those the test no longer names end
// with their notices, then the active event is updated and its state read. Trigger calls are
// recorded in order.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/gesture.hpp"
#include "core/position_tracker.hpp"
#include "gesture_events/simple_gesture_event.hpp"
#include "hand_module/hand_position.hpp"
#include "support/hand_shapes.hpp"
#include "model_drive.hpp"

namespace vexmoro::testing {

struct TriggerCall {
    std::string trigger;
    std::vector<Value> args;
    bool operator==(const TriggerCall& o) const { return trigger == o.trigger && args == o.args; }
};

inline std::ostream& operator<<(std::ostream& out, const TriggerCall& call) {
    out << call.trigger << "(";
    for (std::size_t i = 0; i < call.args.size(); ++i) out << (i ? ", " : "") << call.args[i].repr();
    return out << ")";
}

// One hand in one frame: its shape and the gestures held on it.
struct HandFrame {
    HandShape shape;
    std::set<std::string> gestures;
};

class HandEventScene {
public:
    // The event is added to the model at once.
    HandEventScene(std::shared_ptr<SimpleGestureEvent> event, const std::vector<std::string>& bound_triggers,
                   BodypartNames names = {{"Left", "hand"}, {"Right", "hand"}}) {
        attach(std::move(event), bound_triggers, std::move(names));
    }
    // No event yet: frames run, and a later attach() adds it as a mode change would.
    HandEventScene() = default;

    // Binds the triggers and body parts, then adds the event as the model does: set_up, a notice
    // of every active gesture, a state read.
    void attach(std::shared_ptr<SimpleGestureEvent> event, const std::vector<std::string>& bound_triggers,
                BodypartNames names = {{"Left", "hand"}, {"Right", "hand"}}) {
        TriggerFunctions funcs;
        for (const auto& name : bound_triggers)
            funcs.emplace_back(name, [this, name](const std::vector<Value>& args) { calls.push_back({name, args}); });
        event->set_trigger_functions(funcs);
        event->set_bodypart_names(names);
        drive_.attach(std::move(event));
    }

    // One frame with the hands given by label ("Left", "Right"); a hand not given is not seen.
    void frame(const std::map<std::string, HandFrame>& hands = {}) {
        RawData raw;
        for (const auto& [label, hand] : hands) {
            HandShape shape = hand.shape;
            if (shape.label != label) shape = shape.mirrored();
            shape.write(raw);
        }
        for (const char* label : {"Left", "Right"}) drive_.tracker(label).update(raw, NameSet{});
        std::set<ModelDrive::Key> holding;
        for (const auto& [label, hand] : hands)
            for (const auto& g : hand.gestures) holding.insert({label, g});
        if (drive_.step(std::move(holding))) ++updates;
    }

    void frames(int count, const std::map<std::string, HandFrame>& hands = {}) {
        for (int i = 0; i < count; ++i) frame(hands);
    }

    // The model removes the event (mode change, stop).
    void remove() { drive_.remove(); }
    bool active() const { return drive_.active(); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.trigger);
        return out;
    }
    // Calls since the last take, and forgets them.
    std::vector<TriggerCall> take() { return std::exchange(calls, {}); }

    std::vector<TriggerCall> calls;
    int updates = 0;

private:
    ModelDrive drive_{{{"Left", std::make_shared<PositionTracker>("Left", position_class<HandPosition>())},
                       {"Right", std::make_shared<PositionTracker>("Right", position_class<HandPosition>())}}};
};

inline TriggerCall call(std::string trigger, std::vector<Value> args = {}) { return {std::move(trigger), std::move(args)}; }

}  // namespace vexmoro::testing
