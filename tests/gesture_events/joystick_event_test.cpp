/*
 * Checks how a held hand gesture becomes gamepad output: a button that follows the gesture, and a
 * stick or a pair of triggers that follow the tilt of the palm. Each test writes its settings to
 * the private data folder first, because the wrist event reads them in its constructor. It then
 * wraps the event in a HandEventScene, feeds it frames with shaped hands and compares the recorded
 * trigger calls, including their order. Removal is tested as well, since it must leave no button,
 * stick or trigger engaged.
 */
#include <limits>

#include "common/errors.hpp"
#include "gesture_events/joystick_event.hpp"
#include "hand_event_fixture.hpp"

namespace vexmoro {
namespace {

using namespace testing;
using Names = std::vector<std::string>;
using JoystickButtonTest = HandEventTest;

// Both hands are in view in every frame; the flags only decide which of them holds the fist. A
// release therefore comes from the gesture ending, not from a hand being lost.
std::map<std::string, HandFrame> fist(bool left, bool right = false) {
    auto g = [](bool on) { return on ? std::set<std::string>{"fist"} : std::set<std::string>{}; };
    return {{"Left", holding(hand_at(0.3, 0.5), g(left))}, {"Right", holding(hand_at(0.7, 0.5, 1, "Right"), g(right))}};
}

TEST_F(JoystickButtonTest, TheButtonIsHeldForAsLongAsTheGesture) {
    HandEventScene s(std::make_shared<JoystickButtonPressEvent>("a", "fist"), {"press", "release"});
    s.frame(fist(false));
    s.frames(3, fist(true));
    s.frame(fist(false));
    s.frame(fist(true, true));
    s.frame(fist(false, true));  // the slot empties with the left hand's end, whatever the right does
    s.frame(fist(false, true));
    EXPECT_EQ(s.calls, (std::vector<TriggerCall>{call("press", {Value("a")}), call("release", {Value("a")}),
                                                 call("press", {Value("a")}), call("release", {Value("a")})}));
    EXPECT_TRUE(s.active());  // always in the active set

    // With press left unbound the event still runs: the start of the fist is passed over silently
    // and its end is reported.
    HandEventScene only_release(std::make_shared<JoystickButtonPressEvent>("x", "fist"), {"release"});
    only_release.frame(fist(true));
    only_release.frame(fist(false));
    EXPECT_EQ(only_release.names(), Names{"release"});
}

TEST_F(JoystickButtonTest, AddedWhileHeldItPressesAndRemovedItReleases) {
    HandEventScene s;
    s.frame(fist(true));
    // The fist began before the event existed, so the press has to come from the notice of active
    // gestures given on attaching. The frame after it must not press again, and the second
    // remove() must not release again.
    s.attach(std::make_shared<JoystickButtonPressEvent>("s_left", "fist"), {"press", "release"});
    s.frame(fist(true));
    s.remove();
    s.remove();
    EXPECT_EQ(s.calls, (std::vector<TriggerCall>{call("press", {Value("s_left")}), call("release", {Value("s_left")})}));
}

// The ratios are the tilts that give full output. Halves and quarters keep the expected numbers
// easy to work out: a tilt of 0.25 against 0.5 is half output.
class JoystickWristTest : public HandEventTest {
protected:
    void SetUp() override {
        // Set below the minimum on purpose: the tests still see nothing until the second frame.
        root.set_config("events/joystick/settings/frames_for_switch", 1);
        for (const char* r : {"stick_left", "stick_right", "stick_forward", "stick_backward", "trigger_outwards"})
            root.set_config(std::string("events/joystick/ratios/") + r, 0.5);
        // Differs from trigger_outwards so that the trigger test can tell which ratio was applied.
        root.set_config("events/joystick/ratios/trigger_inwards", 0.25);
    }
    // A hand whose palm tilts are exactly (front/back, left/right): the middle knuckle 0.5 above the wrist.
    static std::map<std::string, HandFrame> tilted(double fb, double lr, bool held = true) {
        HandShape shape = HandShape::open_left();
        // The tilts are the wrist-to-knuckle offsets divided by the height between them, 0.75 -
        // 0.25 = 0.5. For (0.25, -0.125) the knuckle lies at x 0.0625 and z -0.125, which divide
        // back to the wanted values with the signs turned.
        shape.set("wrist", 0, 0.75, 0).set("middle_base", -0.5 * lr, 0.25, -0.5 * fb);
        return {{"Left", holding(shape, held ? std::set<std::string>{"stretched"} : std::set<std::string>{})}};
    }
    static std::unique_ptr<HandEventScene> scene(const std::string& analog, const std::string& mode = "default",
                                                 const std::string& on = "on") {
        // The scene's trigger callbacks capture its address, so it stays in one place on the heap.
        // Note that mode and switch come in the opposite order in the event's constructor.
        return std::make_unique<HandEventScene>(std::make_shared<JoystickWristEvent>(analog, "stretched", on, mode),
                                                Names{"stick_move", "joystick_left_trig", "joystick_right_trig"});
    }
};

TEST_F(JoystickWristTest, PalmTiltsMoveTheStickAfterTheGate) {
    // stick_move takes x from the left/right tilt with its sign turned, then y from the front/back
    // tilt, each as tilt / 0.5 * 32767, rounded and limited to ±32767. In the first case -0.125
    // gives 8191.75, so 8192. In the last, 0.0875 on both axes moves nothing, although 0.1 on a
    // single axis does: the dead zone is not judged by the combined length.
    struct Case {
        double fb, lr;
        std::vector<TriggerCall> calls;
    } cases[] = {
        {0.25, -0.125, {call("stick_move", {Value(8192), Value(16384)})}},  // 16383.5 to the even 16384
        {0.1, 0.0, {call("stick_move", {Value(0), Value(6553)})}},
        {0.0, 0.25, {call("stick_move", {Value(-16384), Value(0)})}},
        {0.75, -1.0, {call("stick_move", {Value(32767), Value(32767)})}},
        {-2.0, 0.5, {call("stick_move", {Value(-32767), Value(-32767)})}},
        {0.0875, -0.0875, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fb << " " << c.lr);
        auto s = scene("sticks");
        s->frame(tilted(c.fb, c.lr));  // frame 1: below the gate of 2
        EXPECT_TRUE(s->calls.empty());
        s->frame(tilted(c.fb, c.lr));
        EXPECT_EQ(s->calls, c.calls);
    }
    // The gate is at least 2 and applies afresh to each new activation.
    root.set_config("events/joystick/settings/frames_for_switch", 3);
    auto s = scene("sticks");
    s->frames(2, tilted(0.25, 0));
    EXPECT_TRUE(s->calls.empty());
    s->frame(tilted(0.25, 0));
    s->frame(tilted(0.25, 0, false));
    s->frames(2, tilted(0.25, 0));
    // One call in all: the third frame passes the gate, and the two frames after the break fall
    // short of it again. The break itself does not centre the stick.
    EXPECT_EQ(s->calls.size(), 1u);
}

TEST_F(JoystickWristTest, ALevelKnuckleKeepsTheStickAndRemovalCentresIt) {
    auto s = scene("sticks");
    s->frames(2, tilted(0.25, 0));
    s->take();
    HandShape level = HandShape::open_left();
    // Wrist and knuckle share y 0.75, so the height to divide by is zero. Such a frame must send
    // nothing, since neither infinity nor not-a-number can be turned into a stick position.
    level.set("wrist", 0.5, 0.75, 0).set("middle_base", 0.6, 0.75, -0.1);  // infinite tilts
    s->frame({{"Left", holding(level, {"stretched"})}});
    level.set("middle_base", 0.5, 0.75, 0);  // not-a-number
    s->frame({{"Left", holding(level, {"stretched"})}});
    s->frame(tilted(0.0, 0.0));  // inside the dead zone: nothing either
    EXPECT_TRUE(s->calls.empty());
    s->remove();
    s->remove();
    EXPECT_EQ(s->calls, std::vector<TriggerCall>{call("stick_move", {Value(0), Value(0)})});

    // Switched off, the event stays silent even on removal, so it does not centre a stick it never
    // moved.
    auto off = scene("sticks", "default", "off");
    off->frames(3, tilted(0.5, 0.5));
    off->remove();
    EXPECT_TRUE(off->calls.empty());
}

TEST_F(JoystickWristTest, LeansPressOneTriggerAndLetGoOfTheOther) {
    // Values are lean / ratio * 255, limited to 255, and "swap" turns the sign of the lean. A
    // positive lean then presses the left trigger against 0.5 (0.25 gives 127.5, so 128), a
    // negative one the right against 0.25 (0.1875 gives 191.25, so 191). The pressed trigger is
    // reported before the other is set to 0. A lean of 0.15 is too small to press, though a stick
    // already moves at 0.1.
    struct Case {
        const char* mode;
        double lr;
        std::vector<TriggerCall> calls;
    } cases[] = {
        {"default", 0.25, {call("joystick_left_trig", {Value(128)}), call("joystick_right_trig", {Value(0)})}},
        {"swap", -0.25, {call("joystick_left_trig", {Value(128)}), call("joystick_right_trig", {Value(0)})}},
        {"default", -0.375, {call("joystick_right_trig", {Value(255)}), call("joystick_left_trig", {Value(0)})}},
        {"swap", 0.1875, {call("joystick_right_trig", {Value(191)}), call("joystick_left_trig", {Value(0)})}},
        {"default", 0.15, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mode << " " << c.lr);
        auto s = scene("triggers", c.mode);
        s->frames(2, tilted(0.9, c.lr));  // the front/back tilt plays no part
        EXPECT_EQ(s->calls, c.calls);
    }
    // Any name used here other than "sticks" drives the triggers; removal then zeroes both,
    // whichever was pressed.
    auto s = scene("anything else");
    s->frames(2, tilted(0, 0.25));
    s->take();
    s->remove();
    EXPECT_EQ(s->calls, (std::vector<TriggerCall>{call("joystick_left_trig", {Value(0)}), call("joystick_right_trig", {Value(0)})}));
}

TEST_F(JoystickWristTest, RatiosMustBePositiveAndTheSelectedOutputMustBeBound) {
    root.set_config("events/joystick/ratios/stick_backward", 0);
    // Caught by hand because the message matters too: it must name the file, the key and the
    // value, with the integer 0 shown as 0.0.
    try {
        JoystickWristEvent("sticks", "stretched", "on", "default");
        ADD_FAILURE() << "a ratio of 0 was taken";
    } catch (const ValueError& e) {
        EXPECT_EQ(std::string(e.what()),
                  root.file("config.json") + ": events/joystick/ratios/stick_backward must be above 0, not 0.0");
    }
    // Restored first, otherwise the constructor would throw ValueError before the wiring is
    // reached.
    root.set_config("events/joystick/ratios/stick_backward", 0.5);
    auto wire = [](const std::string& analog, const std::string& on, Names bound) {
        HandEventScene(std::make_shared<JoystickWristEvent>(analog, "stretched", on, "default"), bound);
    };
    // Only the outputs the event will use must be bound: stick_move for sticks, both triggers for
    // triggers, and none when switched off.
    EXPECT_THROW(wire("sticks", "on", {"joystick_left_trig", "joystick_right_trig"}), RuntimeError);
    EXPECT_THROW(wire("triggers", "on", {"stick_move", "joystick_left_trig"}), RuntimeError);
    EXPECT_NO_THROW(wire("triggers", "on", {"joystick_left_trig", "joystick_right_trig"}));
    EXPECT_NO_THROW(wire("sticks", "off", {}));
    // A missing setting is an error at construction; no default takes its place.
    root.erase("config.json", "events/joystick/settings/frames_for_switch");
    EXPECT_THROW(JoystickWristEvent("sticks", "stretched", "on", "default"), KeyError);
}

}  // namespace
}  // namespace vexmoro
