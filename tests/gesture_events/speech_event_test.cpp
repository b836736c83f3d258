// The speech event on a model with a speech module that hears what the test says: one trigger call
// per recognition, in the form its configuration selects.
#include <gtest/gtest.h>

#include "common/errors.hpp"
#include "core/run_context.hpp"
#include "gesture_events/event_registry.hpp"
#include "gesture_events/speech_event.hpp"
#include "support/speech_scene.hpp"

namespace vexmoro {
namespace {

using testing::SpeechScene;

// Builds the list form that hotkey_combo requires; a plain text value there is refused with a
// TypeError.
Value names(std::initializer_list<const char*> keys) {
    ValueList items;
    for (const char* k : keys) items.emplace_back(k);
    return Value::list(items);
}

// The run context of the events made here, which keep none of its state.
RunContext context;

// Goes through the registry by type name, so the tests cover the registered factory and its
// argument checks as well as the event.
std::shared_ptr<GestureEvent> speech_event(const Value& args) { return GestureEvents::get_event("SpeechEvent")(args, context); }

// The trigger's arguments follow a precedence: if hotkey_combo is given, its keys are passed, even
// when the list is empty; otherwise the action type CustomizedGesture, in exactly this letter
// case, passes the phrase; otherwise there are no arguments. For example, an empty list together
// with CustomizedGesture yields no arguments rather than "copy".
TEST(SpeechEvent, EachConfigurationCallsItsTriggerOnceWithItsForm) {
    struct Case {
        const char* what;
        Value args;
        std::vector<Value> expected;
    } cases[] = {
        {"hotkey", Value::map({{"phrase", Value("copy")}, {"hotkey_combo", names({"ctrl", "c"})}}),
         {Value("ctrl"), Value("c")}},
        {"empty hotkey", Value::map({{"phrase", Value("copy")}, {"hotkey_combo", Value::list()}}), {}},
        {"empty hotkey wins over the action type",
         Value::map({{"phrase", Value("copy")}, {"hotkey_combo", Value::list()}, {"action_type", Value("CustomizedGesture")}}),
         {}},
        {"hotkey wins over the action type",
         Value::map({{"phrase", Value("copy")}, {"hotkey_combo", names({"ctrl", "c"})},
                     {"action_type", Value("CustomizedGesture")}}),
         {Value("ctrl"), Value("c")}},
        {"custom gesture", Value::map({{"phrase", Value("copy")}, {"action_type", Value("CustomizedGesture")}}),
         {Value("copy")}},
        {"action type in other letter case", Value::map({{"phrase", Value("copy")}, {"action_type", Value("customizedgesture")}}),
         {}},
        {"phrase only", Value::map({{"phrase", Value("copy")}}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SpeechScene scene;
        scene.add_gesture("copy");
        scene.add_event("e", speech_event(c.args), {"copy"});
        // Frame 2 starts the phrase. Repeating it in frame 3 and extending it to "copy that" in
        // frame 4 must not fire again.
        for (const char* heard : {"", "copy", "copy", "copy that", ""}) scene.frame(heard);
        ASSERT_EQ(scene.calls.size(), 1u);
        EXPECT_EQ(scene.calls[0].frame, 2);
        EXPECT_EQ(scene.calls[0].args, c.expected);
    }
}

TEST(SpeechEvent, FiresAtEveryNewRecognitionAndNeverInBetween) {
    SpeechScene scene;
    scene.add_gesture("next mode");
    scene.add_event("a", speech_event(Value::map({{"phrase", Value("next mode")}})), {"next mode"});
    scene.add_event("b", speech_event(Value::map({{"phrase", Value("next mode")}, {"hotkey_combo", names({"tab"})}})),
                    {"next mode"});
    // The two silent frames end the phrase, so its return in frame 6 counts as new while the
    // repeat in frame 3 does not.
    for (const char* heard : {"", "next mode", "next mode", "", "", "next mode"}) scene.frame(heard);
    std::vector<std::pair<int, std::string>> seen;
    for (const auto& call : scene.calls) seen.emplace_back(call.frame, call.event);
    // Sorting leaves the order of the two events within one frame out of the comparison.
    std::sort(seen.begin(), seen.end());
    const std::vector<std::pair<int, std::string>> expected = {{2, "a"}, {2, "b"}, {6, "a"}, {6, "b"}};
    EXPECT_EQ(seen, expected);
}

// A phrase that switches to a mode with its own event for the same phrase: the new instance is told
// of the still-active gesture when added, but the gesture ends before that frame's events run.
TEST(SpeechEvent, AnEventAddedWhileItsPhraseIsActiveDoesNotFireForIt) {
    SpeechScene scene;
    scene.add_gesture("next mode");
    scene.add_event("old", speech_event(Value::map({{"phrase", Value("next mode")}})), {"next mode"});
    scene.frame("next mode");
    scene.switch_events({"old"}, "new", speech_event(Value::map({{"phrase", Value("next mode")}})), {"next mode"});
    // Still the same recognition, so neither the removed nor the added event fires. Frame 3 ends
    // it, and frame 4 gives the new event its first start.
    scene.frame("next mode");
    scene.frame("");
    scene.frame("next mode");
    ASSERT_EQ(scene.calls.size(), 2u);
    EXPECT_EQ(scene.calls[0].event, "old");
    EXPECT_EQ(scene.calls[1].event, "new");
    EXPECT_EQ(scene.calls[1].frame, 4);
}

TEST(SpeechEvent, AnUnboundTriggerIsSkipped) {
    SpeechScene scene;
    scene.add_gesture("stop");
    // No trigger is bound here, and the event tolerates this, whereas ScrollEvent refuses to be
    // wired without its own.
    scene.add_event("e", speech_event(Value::map({{"phrase", Value("stop")}})), {});
    EXPECT_NO_THROW(scene.frame("stop"));
    EXPECT_TRUE(scene.calls.empty());
}

TEST(SpeechEvent, BadEntriesAreRefused) {
    auto event = speech_event(Value::map({{"phrase", Value("stop")}}));
    EXPECT_EQ(event->get_all_used_gestures(), NameSet{"stop"});
    try {
        // The trigger is named after the phrase itself, so "click" is refused for an event on
        // "stop".
        event->set_trigger_functions({{"click", HandlerAction()}});
        ADD_FAILURE() << "a trigger other than the phrase was bound";
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(e.what(), "Unable to add trigger to event. click not defined in event class.");
    }
    EXPECT_THROW(event->set_bodypart_names({{"head", "head"}}), RuntimeError);
    // Three refusals while building: a hotkey_combo that is not a list, a missing phrase, and the
    // unknown argument "key".
    EXPECT_THROW(speech_event(Value::map({{"phrase", Value("x")}, {"hotkey_combo", Value("ctrl")}})), TypeError);
    EXPECT_THROW(speech_event(Value::map({{"hotkey_combo", Value::list()}})), TypeError);
    EXPECT_THROW(speech_event(Value::map({{"phrase", Value("x")}, {"key", Value("a")}})), TypeError);
}

}  // namespace
}  // namespace vexmoro
