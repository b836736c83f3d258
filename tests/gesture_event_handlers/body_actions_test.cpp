// The exercise and extremity handlers: counters and circles as the view receives them, and the
// scan-code keys and clicks they send through the recording back end.
#include <gtest/gtest.h>

#include "core/run_context.hpp"
#include "gesture_event_handlers/exercise_actions.hpp"
#include "gesture_event_handlers/exercise_display.hpp"
#include "gesture_event_handlers/extremity_actions.hpp"
#include "gesture_event_handlers/extremity_circles.hpp"
#include "gesture_event_handlers/handler_dispatcher.hpp"
#include "gesture_event_handlers/pydirect_directx_actions.hpp"
#include "platform/recording_backend.hpp"
#include "support/data_root.hpp"
#include "support/error_message.hpp"
#include "support/null_window.hpp"
#include "tools/display_elements/exercise_overlays.hpp"
#include "tools/view.hpp"

namespace vexmoro {
namespace {

using namespace platform;
using testing::message_of;
using testing::ScopedDataRoot;

// Supplies one configuration for all handlers and replaces the platform services with a recorder,
// so keys and clicks are logged instead of sent. Member order matters: the services are built from
// the back end, so it is declared before them.
class BodyActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Away from the top-left corner, which the scan-code test covers separately.
        backend->cursor = {50, 50};
        // Two triggers are active and one is not, so a handler that ignored the flag would show a
        // third circle. The exercises below are arranged the same way, with b switched off.
        root.set_config("body_gestures/extremity_triggers",
                        Value::map({{"a", trigger({100, 200}, true)},
                                    {"b", trigger({300, 200}, true)},
                                    {"off", trigger({5, 5}, false)}}));
        context.set_exercise_set("no_equipment");
        root.set_config("body_gestures/exercises/no_equipment",
                        Value::map({{"a", Value::map({{"activated", true}})},
                                    {"b", Value::map({{"activated", false}})},
                                    {"c", Value::map({{"activated", true}})}}));
    }
    static Value trigger(std::initializer_list<int> at, bool activated) {
        ValueList xy;
        for (int v : at) xy.emplace_back(v);
        return Value::map({{"landmark", "nose_extremity"}, {"coordinates", Value::list(xy)}, {"activated", activated},
                           {"action", "key_press"}, {"key", "a"}});
    }
    // What the view was last handed.
    std::string counters() {
        auto* e = dynamic_cast<ExerciseDisplayElement*>(view.element("exercise_display_element"));
        return e ? e->_exercise_repeats_dict.repr() : "<none>";
    }
    std::string circles() {
        auto* e = dynamic_cast<ExtremityCirclesElement*>(view.element("extremity_circles_element"));
        return e ? e->_extremity_circles_dict.repr() : "<none>";
    }
    // Keyboard records sent since the last call: "scan flags" each; clicks as "click flags".
    std::vector<std::string> sent() {
        // Actions run on threads of their own. Without this wait the records could be read while a
        // thread is still adding to them, or before it has started.
        pydirect_directx_actions::wait_for_actions();
        std::vector<std::string> out;
        // In the keyboard flags 8 marks a scan code, 2 a release and 1 an extended key, so "37 8"
        // is a press and "37 10" its release. A click is one record with both halves: 2 + 4 = 6
        // for left and 8 + 16 = 24 for right.
        for (const auto& r : backend->inputs)
            out.push_back(r.type == INPUT_KEYBOARD ? std::to_string(r.ki.wScan) + " " + std::to_string(r.ki.dwFlags)
                                                   : "click " + std::to_string(r.mi.dwFlags));
        backend->inputs.clear();
        return out;
    }

    ScopedDataRoot root;
    RunContext context;
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
    ScopedServices services{make_recording_services(backend)};
    View view{true, false, std::make_unique<testing::NullWindow>()};
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(BodyActionsTest, ExerciseCountersAreSetShownAndCleared) {
    ExerciseDisplay display(&view);
    EXPECT_THROW(display.set_exercise_display(), ValueError) << "no list yet";
    EXPECT_EQ(counters(), "<none>");
    // The repeated name yields one counter, as the names are keys of a dictionary.
    display.set_exercise_display(std::vector<std::string>{"squat", "jumping_jack", "squat"});
    EXPECT_EQ(counters(), "{'squat': 0, 'jumping_jack': 0}");
    display.update_exercise_repeats(Value("squat"), Value(3));
    // A name outside the list gets a counter of its own, while the empty count in the next call
    // leaves squat at 3.
    display.update_exercise_repeats(Value("lunge"), Value(2));
    display.update_exercise_repeats(Value("squat"), Value());
    EXPECT_EQ(counters(), "{'squat': 3, 'jumping_jack': 0, 'lunge': 2}");
    // Clearing empties what the view shows but not the counts the display holds, so the next
    // update brings all of them back with squat still at 3.
    display.clear_exericse_display();
    EXPECT_EQ(counters(), "{}");
    display.update_exercise_repeats(Value("jumping_jack"), Value(4));
    EXPECT_EQ(counters(), "{'squat': 3, 'jumping_jack': 4, 'lunge': 2}");
    // Without an argument the last list given is used again from zero, and lunge, which was not in
    // it, disappears.
    display.set_exercise_display();
    EXPECT_EQ(counters(), "{'squat': 0, 'jumping_jack': 0}");
    // An empty list is still a list: it shows no counters rather than falling back on the earlier
    // names.
    display.set_exercise_display(std::vector<std::string>{});
    EXPECT_EQ(counters(), "{}");
}

TEST_F(BodyActionsTest, ExtremityCirclesFollowTheConfigurationAndTheirTriggers) {
    ExtremityCircles shown(&view);
    EXPECT_THROW(shown.set_extremity_circles_dict(), ValueError);
    shown.set_extremity_circles_dict(std::vector<std::string>{"a", "b"});
    // Each entry holds the coordinates from the configuration, whether the trigger is active, and
    // a count.
    EXPECT_EQ(circles(), "{'a': ((100, 200), False, 0), 'b': ((300, 200), False, 0)}");
    shown.update_extremity_circle("a", 3, true);
    shown.update_extremity_circle("stray", 1, true);  // no circle, no place to draw it
    EXPECT_EQ(circles(), "{'a': ((100, 200), True, 3), 'b': ((300, 200), False, 0)}");
    shown.clear_extremity_circles();
    EXPECT_EQ(circles(), "{}");
    // As with the counters, an update after clearing shows the full stored state again, including
    // a as it was before.
    shown.update_extremity_circle("b", 1, false);
    EXPECT_EQ(circles(), "{'a': ((100, 200), True, 3), 'b': ((300, 200), False, 1)}");
    shown.set_extremity_circles_dict();
    EXPECT_EQ(circles(), "{'a': ((100, 200), False, 0), 'b': ((300, 200), False, 0)}");

    // No trigger named c is configured. The view keeps the circles it had, yet the next call
    // without a list shows none.
    EXPECT_THROW(shown.set_extremity_circles_dict(std::vector<std::string>{"c"}), KeyError);
    EXPECT_EQ(circles(), "{'a': ((100, 200), False, 0), 'b': ((300, 200), False, 0)}") << "kept";
    shown.set_extremity_circles_dict();
    EXPECT_EQ(circles(), "{}");
    // Coordinates must be a pair; three numbers are refused when the circles are built.
    root.set_config("body_gestures/extremity_triggers/a/coordinates", Value::list({1, 2, 3}));
    EXPECT_THROW(shown.set_extremity_circles_dict(std::vector<std::string>{"a"}), ValueError);

    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(0, 0, 0));
    view.update_display(frame);  // the element draws what it holds without failing
}

TEST_F(BodyActionsTest, ExerciseActionsPressOnMatchingRepetitionsAndHoldKeyDowns) {
    auto display = std::make_shared<ExerciseDisplay>(&view);
    ExerciseActions actions(display, context);
    // Without a list the names come from the current exercise set, limited to the activated ones,
    // so b is missing.
    actions.set_exercise_display();
    EXPECT_EQ(counters(), "{'a': 0, 'c': 0}");
    actions.set_exercise_display(std::vector<std::string>{"z"});
    EXPECT_EQ(counters(), "{'a': 0, 'c': 0}") << "shown once until cleared";

    // Presses and clicks need a matching repetition, whereas key_down goes out without one. Action
    // names are compared with their case, so "Key_Press" sends nothing.
    struct Case {
        bool matching;
        const char* action;
        Lines sent;
    } cases[] = {
        {true, "key_press", {"37 8", "37 10"}},  // k
        {false, "key_press", {}},
        {true, "left_click", {"click 6"}},
        {true, "right_click", {"click 24"}},
        {false, "right_click", {}},
        {false, "key_down", {"37 8"}},
        {true, "Key_Press", {}},
    };
    // Goes up with each case, so every counter check sees a new value and proves the display is
    // updated even when no key or click is sent.
    int repeats = 1;
    for (const auto& c : cases) {
        actions.trigger_action("a", c.matching, Value(c.action), repeats, Value("k"));
        EXPECT_EQ(sent(), c.sent) << c.action << " " << c.matching;
        EXPECT_EQ(counters(), "{'a': " + std::to_string(repeats) + ", 'c': 0}");
        ++repeats;
    }
    // Holding repeats the key only for key_down; a key_press was complete when it was triggered.
    actions.held_action(Value("key_down"), Value("k"));
    actions.held_action(Value("key_press"), Value("k"));
    EXPECT_EQ(sent(), Lines{"37 8"});
    ::testing::internal::CaptureStdout();
    actions.release_action(Value("key_press"), Value("k"));
    actions.release_action(Value("key_down"), Value("k"));
    // Both releases print the line, but only the key_down one sends a key-up, as the single record
    // below shows.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "RELEASED\nRELEASED\n");
    EXPECT_EQ(sent(), Lines{"37 10"});

    actions.clear_exercise_display();
    EXPECT_EQ(counters(), "{}");
    context.set_exercise_set("equipment");
    // The set is removed before the new object asks for it, so the lookup fails. displaying() must
    // then stay false, or the next attempt would be skipped as already shown.
    root.erase("config.json", "body_gestures/exercises/equipment");
    ExerciseActions fresh(display, context);
    EXPECT_THROW(fresh.set_exercise_display(), KeyError);
    EXPECT_FALSE(fresh.displaying());
    // An exercise without its activated entry is an error naming the full path, not a silent
    // "off".
    root.set_config("body_gestures/exercises/equipment", Value::map({{"curl", Value::map()}}));
    EXPECT_EQ(message_of<KeyError>([&] { fresh.set_exercise_display(); }),
              root.file("config.json") + ": body_gestures/exercises/equipment/curl/activated is missing");
}

TEST_F(BodyActionsTest, ExtremityActionsColourTheCircleAndActAtTriggerOrRelease) {
    auto circles_object = std::make_shared<ExtremityCircles>(&view);
    ExtremityActions actions(circles_object);
    actions.set_extremity_circles();
    EXPECT_EQ(circles(), "{'a': ((100, 200), False, 0), 'b': ((300, 200), False, 0)}");
    // While circles are shown a second request is ignored, even with a different list.
    // clear_extremity_circles() lifts this at the end of the test.
    actions.set_extremity_circles(std::vector<std::string>{"b"});
    EXPECT_EQ(circles(), "{'a': ((100, 200), False, 0), 'b': ((300, 200), False, 0)}") << "once";

    actions.trigger_action("a", Value("key_down"), 2, Value("w"));
    EXPECT_EQ(circles(), "{'a': ((100, 200), True, 2), 'b': ((300, 200), False, 0)}");
    actions.held_action(Value("key_down"), Value("w"));
    // One press from the trigger and one from holding.
    EXPECT_EQ(sent(), (Lines{"17 8", "17 8"}));
    actions.release_action("a", Value("key_down"), 3, Value("w"));
    // The release resets the active flag but takes over the new count.
    EXPECT_EQ(circles(), "{'a': ((100, 200), False, 3), 'b': ((300, 200), False, 0)}");
    EXPECT_EQ(sent(), Lines{"17 10"});

    // Presses and clicks wait for the release, so neither the trigger nor holding sends anything.
    // The upper-case and empty names match no action at either point.
    struct Case {
        const char* action;
        Lines at_trigger, at_release;
    } cases[] = {
        {"key_press", {}, {"17 8", "17 10"}},
        {"left_click", {}, {"click 6"}},
        {"right_click", {}, {"click 24"}},
        {"KEY_DOWN", {}, {}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        actions.trigger_action("b", Value(c.action), 0, Value("w"));
        actions.held_action(Value(c.action), Value("w"));
        EXPECT_EQ(sent(), c.at_trigger) << c.action;
        actions.release_action("b", Value(c.action), 1, Value("w"));
        EXPECT_EQ(sent(), c.at_release) << c.action;
    }
    actions.clear_extremity_circles();
    EXPECT_EQ(circles(), "{}");
    actions.set_extremity_circles();
    // Shown anew from the configuration: the count of 1 that b got in the loop is back to 0.
    EXPECT_EQ(circles(), "{'a': ((100, 200), False, 0), 'b': ((300, 200), False, 0)}");
}

TEST_F(BodyActionsTest, ScanCodeKeysAndClicks) {
    pydirect_directx_actions::Keyboard keyboard;
    pydirect_directx_actions::Clicker clicker;
    // The scan codes of the arrow keys are asked from the same service the keyboard uses, so the
    // expectation holds for whatever mapping that service gives.
    const unsigned up = input().map_virtual_key(38, MAPVK_VK_TO_VSC);
    const unsigned left = input().map_virtual_key(37, MAPVK_VK_TO_VSC);
    // Each action has a thread of its own, so their order is not fixed: one at a time here.
    keyboard.key_down("q");
    EXPECT_EQ(sent(), Lines{"16 8"});
    keyboard.key_up("q");
    EXPECT_EQ(sent(), Lines{"16 10"});
    // Extended keys go out as their make code (insert: E0 52) with the extended flag, not as 1234.
    keyboard.key_down("insert");
    EXPECT_EQ(sent(), Lines{"82 9"});
    keyboard.key_down("up");
    EXPECT_EQ(sent(), (Lines{std::to_string(up) + " 9"}));
    // With NumLock on, an arrow key is wrapped in the extra code 224 (E0): sent before the key on
    // the way down and after it on the way up.
    backend->key_states[0x90] = 1;  // NumLock on
    keyboard.key_down("up");
    EXPECT_EQ(sent(), (Lines{"224 8", std::to_string(up) + " 9"}));
    keyboard.key_up("left");
    EXPECT_EQ(sent(), (Lines{std::to_string(left) + " 11", "224 10"}));
    // Of these five calls only the first sends anything. Key_press() knows "Space", key_down()
    // does not, and unknown or empty names are dropped without an error. As the others stay
    // silent, the order of the two records is fixed.
    keyboard.key_press("Space");
    keyboard.key_press("Q");
    keyboard.key_down("Space");
    keyboard.key_down("");
    keyboard.key_down("jump");
    EXPECT_EQ(sent(), (Lines{"57 8", "57 10"}));
    clicker.right_click();
    EXPECT_EQ(sent(), Lines{"click 24"});
    clicker.left_click();
    EXPECT_EQ(sent(), Lines{"click 6"});

    // In the top-left corner, where a steered pointer often rests, keys and clicks go as anywhere.
    backend->cursor = {0, 0};
    ::testing::internal::CaptureStderr();
    keyboard.key_down("q");
    EXPECT_EQ(sent(), Lines{"16 8"});
    clicker.left_click();
    EXPECT_EQ(sent(), Lines{"click 6"});
    // Nothing on the error stream shows that no action thread failed or complained in the corner.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(BodyActionsTest, TheDispatcherSharesOneDisplayAndShowsCirclesWhenBound) {
    GestureEventHandlers dispatcher([](const Value&) {}, &view, context);
    // Binding a function of this handler is enough to show the circles, before anything has been
    // triggered.
    HandlerAction trigger = dispatcher.get_handler_func("ExtremityActions", "trigger_action");
    EXPECT_EQ(circles(), "{'a': ((100, 200), False, 0), 'b': ((300, 200), False, 0)}");
    // Handler functions take their arguments as a list of values. "none" matches no action, so
    // this colours the circle without sending input.
    trigger({Value("a"), Value("none"), Value(1)});
    EXPECT_EQ(circles(), "{'a': ((100, 200), True, 1), 'b': ((300, 200), False, 0)}");
    // An unknown method is refused when it is bound, whereas a wrong number of arguments, tested
    // below, shows only when the function is called.
    EXPECT_THROW(dispatcher.get_handler_func("ExerciseActions", "jump"), RuntimeError);
    HandlerAction count = dispatcher.get_handler_func("ExerciseActions", "trigger_action");
    count({Value("c"), Value(true), Value("none"), Value(5)});
    // Binding the exercise handler does not fill its display: c stands alone here, without the
    // activated a.
    EXPECT_EQ(counters(), "{'c': 5}");
    EXPECT_THROW(count({Value("c")}), TypeError);
    EXPECT_TRUE(dispatcher.find<ExerciseDisplay>());
}

}  // namespace vexmoro
