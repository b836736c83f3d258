/*
 * Plays scripted hand frames to two events and checks in which frames their triggers are called.
 * IdleStateChangeEvent counts frames of facing or not facing the camera, while GesturesActiveEvent
 * waits for a combination of held and absent gestures. Each table row builds a new event and
 * scene, feeds it frame by frame and collects the indices of the frames with a call, so an
 * expected list reads as frame numbers from 0. The idle event needs its config value when it is
 * constructed, so a row writes the config first.
 */
#include "common/errors.hpp"
#include "gesture_events/gestures_active_event.hpp"
#include "gesture_events/idle_state_change_event.hpp"
#include "hand_event_fixture.hpp"

namespace vexmoro {
namespace {

using namespace testing;
using ModeSwitchTest = HandEventTest;

// Both hands are in the frame whatever the flags say; a flag decides whether that hand holds
// facing_camera. The 0 and 1 of the tables convert to bool, so facing(1) is a facing left hand
// beside a right hand that does not face.
std::map<std::string, HandFrame> facing(bool left, bool right = false) {
    auto g = [](bool on) { return on ? std::set<std::string>{"facing_camera"} : std::set<std::string>{}; };
    return {{"Left", holding(hand_at(0.3, 0.5), g(left))}, {"Right", holding(hand_at(0.7, 0.5, 1, "Right"), g(right))}};
}

// 1 = a hand faces the camera in that frame; the frames in which the trigger is called.
TEST_F(ModeSwitchTest, IdleAndActiveSidesCountTheirFramesOnTheOtherSide) {
    // In the first row frames 1, 2 and 3 do not face, which calls in frame 3; the count then
    // starts again and frame 6 is the next. In the second row frames 0 and 1 give 2, the facing
    // frame 2 leaves that alone, and frame 3 makes 3.
    struct Case {
        const char* name;
        bool currently_idle;
        // A double, so that 2.5 can be written: whole counts step from 2 to 3 without meeting it.
        // A count of 0 is missed in the same way, as the first counted frame already gives 1.
        double frames_for_switch;
        std::vector<int> facing;
        std::vector<int> called_in;
    } cases[] = {
        {"active mode goes idle", false, 3, {1, 0, 0, 0, 0, 0, 0}, {3, 6}},
        {"frames back on its own side do not reset", false, 3, {0, 0, 1, 0, 0}, {3}},
        {"idle mode wakes up", true, 2, {0, 1, 1, 1, 1}, {2, 4}},
        {"one frame", true, 1, {1}, {0}},
        {"never equal", false, 2.5, {0, 0, 0, 0, 0}, {}},
        {"zero", false, 0, {0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root.set_config("events/idle_state_change/frames_for_switch", c.frames_for_switch);
        // The event calls the mode to change to, not the one it is in. Both names are bound in the
        // scene, so a call to the wrong one fails the name check instead of going unseen.
        const std::string trigger = c.currently_idle ? "active" : "idle";
        HandEventScene s(std::make_shared<IdleStateChangeEvent>(c.currently_idle), {"active", "idle"});
        std::vector<int> called;
        for (std::size_t i = 0; i < c.facing.size(); ++i) {
            s.frame(facing(c.facing[i]));
            for (const auto& name : s.names()) {
                EXPECT_EQ(name, trigger);
                called.push_back(static_cast<int>(i));
            }
            // Empties the recorded calls. Without this the next frame would see the old ones again
            // and add its own index for them.
            s.take();
        }
        EXPECT_EQ(called, c.called_in);
    }
    // Only the trigger of the event's own side has to be bound.
    EXPECT_NO_THROW(HandEventScene(std::make_shared<IdleStateChangeEvent>(false), {"idle"}));
    EXPECT_THROW(HandEventScene(std::make_shared<IdleStateChangeEvent>(true), {"idle"}), RuntimeError);
    // Erased last, because from here on the event cannot be constructed.
    root.erase("config.json", "events/idle_state_change/frames_for_switch");
    EXPECT_THROW(IdleStateChangeEvent(), KeyError);
}

// The gesture states an event waits for, by hand: {{"Left", {{"fist", true}}}, ...}.
Value desired(std::initializer_list<std::pair<const char*, std::initializer_list<std::pair<const char*, bool>>>> by_hand) {
    // The initializer lists point to arrays that live no longer than the caller's full expression,
    // so they are walked here and not kept. In the result true means the gesture must be held and
    // false that it must not be.
    ValueMap outer;
    for (const auto& [type, gestures] : by_hand) {
        ValueMap inner;
        for (const auto& [name, state] : gestures) inner.set(name, Value(state));
        outer.set(type, Value::map(inner));
    }
    return Value::map(outer);
}

std::map<std::string, HandFrame> gestures(std::set<std::string> left, std::set<std::string> right = {}) {
    return {{"Left", holding(hand_at(0.3, 0.5), std::move(left))},
            {"Right", holding(hand_at(0.7, 0.5, 1, "Right"), std::move(right))}};
}

TEST_F(ModeSwitchTest, HeldGesturesFireOnceWhenTheLeastHeldReachesTheCount) {
    // The frames speak of Left and Right, the combination of dom_hand and off_hand; this map joins
    // the two.
    const BodypartNames names = {{"Left", "dom_hand"}, {"Right", "off_hand"}};
    const Value combination =
        desired({{"dom_hand", {{"index_pinch", true}, {"facing_camera", false}}}, {"off_hand", {{"index_pinch", true}}}});
    // Per frame: left (dom_hand) gestures, right (off_hand) gestures; the frames that fire.
    struct Case {
        const char* name;
        double frames_nr;
        // In the first row the right pinch starts in frame 1 and reaches 3 in frame 3, when the
        // left one is already at 4; the smaller count decides. In the third row facing_camera
        // blocks frames 0 and 1, and when it ends in frame 2 both pinches stand at 3, past the
        // wanted 1, so nothing fires.
        std::vector<std::pair<std::set<std::string>, std::set<std::string>>> frames;
        std::vector<int> fired_in;
    } cases[] = {
        {"the later pinch counts; holding on fires nothing more",
         3,
         {{{"index_pinch"}, {}}, {{"index_pinch"}, {"index_pinch"}}, {{"index_pinch"}, {"index_pinch"}},
          {{"index_pinch"}, {"index_pinch"}}, {{"index_pinch"}, {"index_pinch"}}, {{"index_pinch"}, {"index_pinch"}}},
         {3}},
        {"made again, it fires again",
         1,
         {{{"index_pinch"}, {"index_pinch"}}, {{"index_pinch"}, {"index_pinch"}}, {{"index_pinch"}, {}},
          {{"index_pinch"}, {"index_pinch"}}},
         {0, 3}},
        {"a gesture that must not be held blocks it; its end after the count fires nothing",
         1,
         {{{"index_pinch", "facing_camera"}, {"index_pinch"}}, {{"index_pinch", "facing_camera"}, {"index_pinch"}},
          {{"index_pinch"}, {"index_pinch"}}},
         {}},
        {"a count of 0 never fires", 0, {{{"index_pinch"}, {"index_pinch"}}, {{"index_pinch"}, {"index_pinch"}}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandEventScene s(std::make_shared<GesturesActiveEvent>(combination, c.frames_nr), {"active"}, names);
        std::vector<int> fired;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            s.frame(gestures(c.frames[i].first, c.frames[i].second));
            if (!s.take().empty()) fired.push_back(static_cast<int>(i));
        }
        EXPECT_EQ(fired, c.fired_in);
    }
    // Asked without bindings or set-up. The gesture names are joined over both hands, so
    // index_pinch appears once, and facing_camera is included although it must be absent.
    GesturesActiveEvent event(combination);
    EXPECT_EQ(event.get_all_used_gestures(), (NameSet{"facing_camera", "index_pinch"}));
    EXPECT_EQ(event.get_bodypart_types(), (NameSet{"dom_hand", "off_hand"}));
}

TEST_F(ModeSwitchTest, CombinationsOfAbsentGesturesAndBadArguments) {
    // Only absent gestures: the combination holds without a hand, and there is nothing to count.
    HandEventScene absent(std::make_shared<GesturesActiveEvent>(desired({{"hand", {{"facing_camera", false}}}})),
                          {"active"});
    absent.frames(3, gestures({}));
    EXPECT_TRUE(absent.active());
    EXPECT_TRUE(absent.calls.empty());
    HandEventScene empty(std::make_shared<GesturesActiveEvent>(Value::map()), {"active"});
    empty.frames(2);
    EXPECT_TRUE(empty.calls.empty());

    // The cast makes this an expression; without it the statement would parse as a declaration of
    // a function called Value::list.
    EXPECT_THROW((void)GesturesActiveEvent(Value::list()), TypeError);
    // What stands under a body part must itself be a map of gesture states, so a bare true is
    // refused at construction.
    EXPECT_THROW(GesturesActiveEvent(Value::map({{"hand", Value(true)}})), TypeError);
    // The combination needs off_hand, but the names offer hand alone, so binding fails before a
    // frame is played.
    EXPECT_THROW(HandEventScene(std::make_shared<GesturesActiveEvent>(desired({{"off_hand", {{"x", true}}}})),
                                {"active"}, {{"Left", "hand"}}),
                 RuntimeError);
    EXPECT_THROW(HandEventScene(std::make_shared<GesturesActiveEvent>(desired({{"hand", {{"x", true}}}})), {}),
                 RuntimeError);
}

}  // namespace
}  // namespace vexmoro
