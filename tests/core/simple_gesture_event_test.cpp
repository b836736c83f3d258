/*
 * Exercises SimpleGestureEvent through small subclasses that expose its protected members, and the
 * GestureEvent base through one that adds nothing. Trigger functions are bound by name to the
 * triggers an event declares, and calling a trigger member then runs its function. A gesture
 * notice goes from the body part name through the name map to a type, and from there to the slot
 * with the gesture's name. Only when a slot is found does the event change it and run
 * _check_state, so set_bodypart_names has to come before any notice that should count.
 */
#include "gesture_events/simple_gesture_event.hpp"

#include <gtest/gtest.h>

#include "common/errors.hpp"
#include "core/engine_fakes.hpp"

namespace vexmoro {
namespace {

using testing::FlagPosition;

// A two-hand event that counts its state tests; in force while its "pinch" slot is filled.
class TwoHandEvent : public SimpleGestureEvent {
public:
    TwoHandEvent() : SimpleGestureEvent({"pinch"}, {"click", "press", "release"}, {"dom_hand", "off_hand"}) {
        // The null entry makes the slot exist while empty. The type off_hand is declared but gets
        // no slot, which the test of ignored notices relies on.
        _gestures["dom_hand"]["pinch"] = nullptr;
    }
    void update() override {}
    bool _check_state() override {
        // Counting the calls lets a test tell a state test that changed nothing from no state test
        // at all.
        ++checks;
        _state = _gestures["dom_hand"]["pinch"] != nullptr;
        return _state;
    }
    int checks = 0;
    using SimpleGestureEvent::_bodypart_name_to_type;
    using SimpleGestureEvent::_state;
    using SimpleGestureEvent::_triggers;
    // Each member is tied to the event's own trigger table under a declared name, which is how a
    // function bound by name is reached from the member.
    Trigger<> click{_triggers, "click"};
    Trigger<> press{_triggers, "press"};
    Trigger<> release{_triggers, "release"};
};

// The body part reaches the gesture only through its tracker. The tracker is not updated here, so
// it has no current position and the tests work on the two names alone.
GesturePtr gesture_on(const std::string& bodypart, const std::string& name) {
    auto tracker = std::make_shared<PositionTracker>(bodypart, position_class<FlagPosition>());
    return std::make_shared<Gesture>(name, [](const PositionPtr&) { return true; }, tracker);
}

// The action keeps a reference to calls, so the vector must outlive it; the label is copied into
// the action.
HandlerAction recorder(std::vector<std::string>& calls, std::string label) {
    return [&calls, label](const std::vector<Value>&) { calls.push_back(label); };
}

TEST(SimpleGestureEvent, FreshEventHasUnboundTriggersAndNoNames) {
    TwoHandEvent event;
    for (const char* name : {"click", "press", "release"}) {
        ASSERT_TRUE(event._triggers.find(name)) << name;
        EXPECT_FALSE(event._triggers.bound(name)) << name;
    }
    EXPECT_TRUE(event._bodypart_name_to_type.empty());
    EXPECT_FALSE(event._state);
    EXPECT_FALSE(event.get_state());
    // Construction and the direct read of _state run no state test; the single check comes from
    // get_state.
    EXPECT_EQ(event.checks, 1);
}

TEST(SimpleGestureEvent, TriggerBindingIsAllOrNothing) {
    std::vector<std::string> calls;
    for (bool undeclared_first : {true, false}) {
        TwoHandEvent event;
        TriggerFunctions funcs{{"click", recorder(calls, "click")}};
        // The undeclared name is inserted at either end, because binding entry by entry would
        // leave click bound if it were handled before scroll was refused.
        funcs.insert(undeclared_first ? funcs.begin() : funcs.end(), {"scroll", recorder(calls, "scroll")});
        try {
            event.set_trigger_functions(funcs);
            FAIL() << "expected a failure";
        } catch (const RuntimeError& e) {
            EXPECT_STREQ(e.what(), "Unable to add trigger to event. scroll not defined in event class.");
        }
        EXPECT_FALSE(event.click);
        EXPECT_EQ(event._triggers.find("scroll"), nullptr);
    }

    TwoHandEvent event;
    event.set_trigger_functions({});
    event.set_trigger_functions({{"click", recorder(calls, "first click")}, {"press", recorder(calls, "press")}});
    // A later binding replaces the function of the trigger it names and leaves the others alone:
    // press keeps its function, and release, which was not named in any call, stays unbound.
    event.set_trigger_functions({{"click", recorder(calls, "second click")}});
    calls.clear();
    event.click();
    event.press();
    EXPECT_EQ(calls, (std::vector<std::string>{"second click", "press"}));
    EXPECT_FALSE(event.release);
}

// Each trigger is bound once, checked against what each of its call forms passes: a function that
// cannot take it fails the binding with the trigger named, and a trigger with two call forms
// needs a function that takes both.
TEST(SimpleGestureEvent, BindingChecksWhatEachCallFormPasses) {
    // Two members share the name "level": one passes an integer, the other passes nothing. One
    // bound function has to serve both.
    struct LevelEvent : SimpleGestureEvent {
        LevelEvent() : SimpleGestureEvent({}, {"level", "move"}, {}) {}
        void update() override {}
        bool _check_state() override { return _state; }
        Trigger<int64_t> level{_triggers, "level"};
        Trigger<> level_ended{_triggers, "level"};
        Trigger<double, double> move{_triggers, "move"};
    };
    std::vector<std::string> calls;
    // The default Value() stands in for the argument that level_ended() does not pass, so the
    // function receives an empty optional and records "none", while level(2) records "2".
    const HandlerAction spacing = typed_action<std::optional<int>>(
        "update_spacing_level", [&](const std::optional<int>& l) { calls.push_back(l ? std::to_string(*l) : "none"); },
        {Value()});
    LevelEvent event;
    event.set_trigger_functions({{"level", spacing}});
    event.level(2);
    event.level_ended();
    EXPECT_EQ(calls, (std::vector<std::string>{"2", "none"}));

    // set_level would fit level(2) but not level_ended(), which passes nothing. scroll has room
    // for one of the two numbers of move, and say wants a string where move passes a double. All
    // three are refused at binding, before a trigger is called.
    struct Case {
        std::string trigger;
        HandlerAction action;
        std::string detail;
    } cases[] = {
        {"level", typed_action<int>("set_level", [](int) {}), "set_level() missing 1 required positional argument"},
        {"move", typed_action<double>("scroll", [](double) {}),
         "scroll() takes 1 positional argument but 2 were given"},
        {"move", typed_action<std::string, double>("say", [](const std::string&, double) {}),
         "say() argument 1 must be str, not float"},
    };
    for (const auto& c : cases) {
        LevelEvent fresh;
        try {
            fresh.set_trigger_functions({{c.trigger, c.action}});
            // A non-fatal failure lets the remaining cases run.
            ADD_FAILURE() << c.detail;
        } catch (const BindError& e) {
            EXPECT_EQ(e.trigger(), c.trigger);
            EXPECT_EQ(e.detail(), c.detail);
        }
    }
}

TEST(SimpleGestureEvent, BodypartNamesMustGiveEveryDeclaredType) {
    TwoHandEvent event;
    try {
        // One of the two declared types is missing, so the call is refused and the name map stays
        // empty.
        event.set_bodypart_names({{"Right", "dom_hand"}});
        FAIL() << "expected a failure";
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(e.what(),
                     "Unable to add bodypart names to event. {'dom_hand', 'off_hand'} expected, but {'dom_hand'} given");
    }
    EXPECT_TRUE(event._bodypart_name_to_type.empty());
    EXPECT_THROW(event.set_bodypart_names({}), RuntimeError);

    // Only completeness is demanded: the type "head" is not declared by the event, yet its entry
    // is accepted and kept.
    BodypartNames with_extra{{"Right", "dom_hand"}, {"Left", "off_hand"}, {"head", "head"}};
    event.set_bodypart_names(with_extra);
    EXPECT_EQ(event._bodypart_name_to_type, with_extra);
}

TEST(SimpleGestureEvent, NewestActivationWinsAndAnyEndClearsTheSlot) {
    TwoHandEvent event;
    // Left and Right map to the same type and therefore share one pinch slot.
    event.set_bodypart_names({{"Left", "dom_hand"}, {"Right", "dom_hand"}, {"head", "off_hand"}});
    GesturePtr left = gesture_on("Left", "pinch");
    GesturePtr right = gesture_on("Right", "pinch");

    // The slot holds one gesture, so the second activation replaces left with right instead of
    // adding to it.
    event.notify_gesture_activated(left);
    event.notify_gesture_activated(right);
    EXPECT_EQ(event.get_all_gestures()["dom_hand"]["pinch"], right);
    EXPECT_TRUE(event._state);
    event.notify_gesture_deactivated(left);  // the other hand still pinches, yet the slot empties
    EXPECT_EQ(event.get_all_gestures()["dom_hand"]["pinch"], nullptr);
    EXPECT_FALSE(event._state);

    // A deactivation for an already empty slot still re-tests the state.
    int before = event.checks;
    event.notify_gesture_deactivated(right);
    EXPECT_EQ(event.checks, before + 1);
}

TEST(SimpleGestureEvent, NoticesOutsideTheSlotsAreIgnoredWithoutAStateTest) {
    TwoHandEvent event;
    event.set_bodypart_names({{"Left", "dom_hand"}, {"head", "off_hand"}});
    const std::pair<std::string, std::string> ignored[] = {
        {"Right", "pinch"},  // body part not in the name map
        {"head", "pinch"},   // type without slots
        {"Left", "wave"},    // gesture name without a slot
    };
    for (const auto& [bodypart, name] : ignored) {
        event.notify_gesture_activated(gesture_on(bodypart, name));
        event.notify_gesture_deactivated(gesture_on(bodypart, name));
    }
    // Six notices were sent, two for each pair, and none of them got as far as _check_state.
    EXPECT_EQ(event.checks, 0);
    EXPECT_EQ(event.get_all_gestures()["dom_hand"]["pinch"], nullptr);
}

TEST(GestureEventBase, StoresItsSetsAndLeavesAbstractOperationsUnimplemented) {
    // Only the constructors are inherited explicitly, so each call below runs the base class's own
    // implementation.
    struct Bare : GestureEvent {
        using GestureEvent::GestureEvent;
    };
    Bare event({"pinch"}, {"click"}, {});
    EXPECT_EQ(event.get_all_used_gestures(), NameSet{"pinch"});
    EXPECT_EQ(event.get_event_trigger_types(), NameSet{"click"});
    EXPECT_TRUE(event.get_bodypart_types().empty());
    // These have working defaults in the base, and force_deactivate may be repeated; the
    // operations after them throw until a subclass supplies them.
    event.set_up();
    event.force_deactivate();
    event.force_deactivate();
    EXPECT_THROW(event.set_trigger_functions({}), NotImplementedError);
    EXPECT_THROW(event.set_bodypart_names({}), NotImplementedError);
    EXPECT_THROW(event.update(), NotImplementedError);
    EXPECT_THROW(event.get_state(), NotImplementedError);
    EXPECT_THROW(event.notify_gesture_activated(gesture_on("Left", "pinch")), NotImplementedError);
    EXPECT_THROW(event.notify_gesture_deactivated(gesture_on("Left", "pinch")), NotImplementedError);

    // SimpleGestureEvent still leaves update and the state test to its subclasses; get_state
    // throws here because it depends on _check_state.
    struct NoUpdate : SimpleGestureEvent {
        NoUpdate() : SimpleGestureEvent({}, {}, {}) {}
    } simple;
    EXPECT_THROW(simple.update(), NotImplementedError);
    EXPECT_THROW(simple.get_state(), NotImplementedError);
}

}  // namespace
}  // namespace vexmoro
