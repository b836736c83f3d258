/*
 * Checks the two events behind a keyboard worked in the air: one reports where the chosen
 * fingertips are, the other turns finger gestures into clicks and releases. Both take their
 * fingers from the settings when they are constructed, so a test changes the settings first and
 * then makes the event. HandEventScene runs the frames and records the calls, and a manual clock
 * makes the hold times predictable.
 */
#include "common/clock.hpp"
#include "common/errors.hpp"
#include "gesture_events/keyboard_active_event.hpp"
#include "gesture_events/keyboard_click_event.hpp"
#include "hand_event_fixture.hpp"

namespace vexmoro {
namespace {

using namespace testing;
using Names = std::vector<std::string>;

class KeyboardEventsTest : public HandEventTest {
protected:
    void SetUp() override {
        // "index" is listed twice on purpose: the expected calls below still hold one index entry
        // per hand, so duplicates must collapse.
        root.set_config("events/keyboard/landmarks", Value::list({Value("index"), Value("middle"), Value("index")}));
        // Joined to each finger name to form the gesture to watch, as in index_pinch and
        // middle_pinch.
        root.set_config("events/keyboard/gesture_type", "pinch");
    }
    // Gives each hand its own type, unlike the scene's default of "hand" for both, so the calls
    // show which hand they came from.
    const BodypartNames names = {{"Right", "dom_hand"}, {"Left", "off_hand"}};
};

// Builds a set, so the order in which the event collects the fingertips does not matter to the
// comparison.
Value tips_of(const HandShape& shape, std::initializer_list<const char*> names) {
    ValueList items;
    for (const char* n : names) items.push_back(Value::tuple({Value(shape.at(n).x), Value(shape.at(n).y), Value(n)}));
    return Value::set(items);
}

TEST_F(KeyboardEventsTest, FingertipsOfTheHandsFacingTheCameraEveryFrameAndAClearAtRemoval) {
    HandEventScene s(std::make_shared<KeyboardActiveEvent>(), {"move", "clear"}, names);
    EXPECT_TRUE(s.active());  // active from the start, with no hand in sight
    const HandShape right = hand_at(0.7, 0.5, 1, "Right"), left = hand_at(0.3, 0.5);
    s.frame();
    // The right hand is visible but not facing the camera, so it gets no entry at all. The frame
    // before, without hands, still makes a move call with an empty map.
    s.frame({{"Left", holding(left, {"facing_camera"})}, {"Right", holding(right, {})}});
    s.frame({{"Left", holding(left, {"facing_camera"})}, {"Right", holding(right, {"facing_camera"})}});
    s.remove();
    const Value both = Value::map({{"dom_hand", tips_of(right, {"index_tip", "middle_tip"})},
                                   {"off_hand", tips_of(left, {"index_tip", "middle_tip"})}});
    EXPECT_EQ(s.calls, (std::vector<TriggerCall>{call("move", {Value::map()}),
                                                 call("move", {Value::map({{"off_hand", tips_of(left, {"index_tip", "middle_tip"})}})}),
                                                 call("move", {both}), call("clear")}));
}

TEST_F(KeyboardEventsTest, FingerNamesAreCheckedWhenTheEventIsMade) {
    // An empty finger list is allowed here: a hand facing the camera is then reported with an
    // empty set.
    root.set_config("events/keyboard/landmarks", Value::list());
    HandEventScene empty(std::make_shared<KeyboardActiveEvent>(), {"move", "clear"}, names);
    empty.frame({{"Left", holding(hand_at(0.3, 0.5), {"facing_camera"})}});
    EXPECT_EQ(empty.calls.at(0), call("move", {Value::map({{"off_hand", Value::set()}})}));
    root.set_config("events/keyboard/landmarks", Value::list({Value("palm")}));
    EXPECT_THROW(KeyboardActiveEvent(), ValueError);
    root.set_config("events/keyboard/landmarks", Value::list({Value("index")}));
    // clear is not bound, and that is refused while the scene is being set up, before a frame
    // runs.
    EXPECT_THROW(HandEventScene(std::make_shared<KeyboardActiveEvent>(), {"move"}, names), RuntimeError);
}

TEST_F(KeyboardEventsTest, FingerGesturesClickEveryHeldFrameAndReleaseOnce) {
    // Starting at 100 shows that clicks carry the time since the gesture began, not the clock's
    // reading. The clock moves on after each frame, so a gesture's first click has time 0.0 and
    // the next 0.1.
    ManualClock clock(100);
    ScopedClock use(clock);
    HandEventScene s(std::make_shared<KeyboardClickEvent>(), {"click", "release"}, names);
    EXPECT_TRUE(s.active());
    const HandShape right = hand_at(0.7, 0.5, 1, "Right"), left = hand_at(0.3, 0.5);
    auto frame = [&](std::set<std::string> r, std::set<std::string> l) {
        s.frame({{"Right", holding(right, r)}, {"Left", holding(left, l)}});
        clock.advance(0.1);
    };
    frame({"index_pinch"}, {"index_pinch"});
    frame({"index_pinch", "middle_pinch"}, {});
    frame({"index_pinch"}, {});
    frame({}, {});
    frame({}, {});
    auto at = [](std::string type, std::string g, double t) { return call("click", {Value(type), Value(g), Value(t)}); };
    auto off = [](std::string type, std::string g) { return call("release", {Value(type), Value(g)}); };
    // Hold times are differences of clock readings such as 100.1 - 100, which are not exactly 0.1,
    // so they are compared with a tolerance and everything else exactly. Releases have two
    // arguments and skip that step.
    auto near = [](const std::vector<TriggerCall>& got, const std::vector<TriggerCall>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].trigger, want[i].trigger) << i;
            ASSERT_EQ(got[i].args.size(), want[i].args.size()) << i;
            EXPECT_EQ(got[i].args[0], want[i].args[0]) << i;
            EXPECT_EQ(got[i].args[1], want[i].args[1]) << i;
            if (want[i].args.size() == 3) {
                EXPECT_NEAR(got[i].args[2].as_float(), want[i].args[2].as_float(), 1e-9) << i;
            }
        }
    };
    // Within a frame the clicks come before the releases. Each finger keeps its own time: in the
    // second frame index_pinch is at 0.1 while middle_pinch starts at 0.0. The last empty frame
    // adds nothing, as each release is sent once.
    near(s.calls, {at("dom_hand", "index_pinch", 0.0), at("off_hand", "index_pinch", 0.0),
                   at("dom_hand", "index_pinch", 0.1), at("dom_hand", "middle_pinch", 0.0), off("off_hand", "index_pinch"),
                   at("dom_hand", "index_pinch", 0.2), off("dom_hand", "middle_pinch"), off("dom_hand", "index_pinch")});
    // Removal lets go of every finger still held.
    s.take();
    frame({"index_pinch"}, {"index_pinch"});
    s.take();
    s.remove();
    // One release for each hand, although no frame has shown the gestures ending.
    EXPECT_EQ(s.names(), (Names{"release", "release"}));

    root.set_config("events/keyboard/landmarks", Value::list());
    HandEventScene none(std::make_shared<KeyboardClickEvent>(), {"click", "release"}, names);
    // With no fingers to watch the click event is not active, whereas the fingertip event is
    // active even with no hand in sight.
    EXPECT_FALSE(none.active());
    root.set_config("events/keyboard/landmarks", Value::list({Value(3)}));
    // An entry that is not a string raises TypeError, while an unknown finger name raised
    // ValueError above.
    EXPECT_THROW(KeyboardClickEvent(), TypeError);
}

}  // namespace
}  // namespace vexmoro
