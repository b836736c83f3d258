/*
 * Checks two events that turn finger positions into signed amounts: scrolling from the bend of the
 * middle finger, zooming from the frame-to-frame change of the distance between both index tips.
 * Helper functions build hands with known geometry, so the expected amounts can be worked out
 * apart from the events. Both events wait for a configured number of gesture frames and compare
 * against a movement threshold; settings are written to the test's data root before the event is
 * built.
 */
#include <cmath>

#include "common/errors.hpp"
#include "gesture_events/scroll_event.hpp"
#include "gesture_events/zoom_event.hpp"
#include "hand_event_fixture.hpp"

namespace vexmoro {
namespace {

using namespace testing;

// The open hand with the index tip `gap` palm heights beside the middle tip, and the middle tip
// `rise` palm heights above its upper joint.
HandShape scroll_hand(double rise, double gap) {
    HandShape shape = HandShape::open_left();
    const double h = open_palm_height();
    const Landmark joint = shape.at("middle_upperj");
    shape.set("middle_tip", joint.x, joint.y - rise * h, joint.z);
    const Landmark tip = shape.at("middle_tip");
    // Sharing the middle tip's y and z leaves x as the sole difference, so the tips lie gap palm
    // heights apart.
    return shape.set("index_tip", tip.x + gap * h, tip.y, tip.z);
}

// For a hand from scroll_hand this comes to 0.15 - rise: a rise of 0.45 gives -0.3, and -0.2 gives
// 0.35.
double speed_of(const HandShape& shape) {
    const double h = open_palm_height();
    return (shape.at("middle_tip").y - shape.at("middle_upperj").y) / h + 0.15;
}

class ScrollTest : public HandEventTest {
protected:
    void SetUp() override {
        root.set_config("events/scroll/index_middle_distance_threshold", 0.25);
        root.set_config("events/scroll/movement_threshold", 0.1);
        root.set_config("events/scroll/frames_for_switch", 3);
    }
    // The event is constructed on this call, so a test that changes a setting must do so first.
    std::unique_ptr<HandEventScene> scene() {
        return std::make_unique<HandEventScene>(std::make_shared<ScrollEvent>(), std::vector<std::string>{"scroll"});
    }
    static std::map<std::string, HandFrame> scrolling(const HandShape& shape) {
        return {{"Left", holding(shape, {"scroll"})}};
    }
    static std::vector<double> speeds(const HandEventScene& s) {
        std::vector<double> out;
        for (const auto& c : s.calls) out.push_back(c.args.at(0).as_float());
        return out;
    }
};

TEST_F(ScrollTest, AfterTheGestureFramesTogetherFingersScrollByTheMiddleFingersBend) {
    auto s = scene();
    const HandShape up = scroll_hand(0.45, 0.1);  // speed -0.3
    // With frames_for_switch at 3, two frames stay below the gate even though the fingers are
    // together and the speed of -0.3 exceeds the movement threshold in size.
    s->frames(2, scrolling(up));
    EXPECT_TRUE(s->calls.empty());
    s->frame(scrolling(scroll_hand(0.45, 0.5)));  // third frame, fingers apart: nothing
    s->frame(scrolling(up));                      // together again: the gate counted the gesture's frames
    s->frame(scrolling(scroll_hand(-0.2, 0.1)));  // tip below its joint: +0.35
    const auto got = speeds(*s);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NEAR(got[0], -0.3, 1e-9);
    EXPECT_NEAR(got[1], 0.35, 1e-9);
}

TEST_F(ScrollTest, ThresholdsAtTheirExactValues) {
    root.set_config("events/scroll/frames_for_switch", 1);
    const HandShape shape = scroll_hand(0.4, 0.1);
    // Measured from the built landmarks rather than taken as 0.1, so that rounding cannot turn the
    // equality under test into a near miss.
    const double ratio = dist(shape.at("index_tip"), shape.at("middle_tip")) / open_palm_height();
    // A fingertip distance of exactly the threshold counts as apart.
    root.set_config("events/scroll/index_middle_distance_threshold", ratio);
    auto apart = scene();
    apart->frame(scrolling(shape));
    EXPECT_TRUE(apart->calls.empty());
    // A speed of exactly the movement threshold scrolls; a threshold of 0 lets every speed through.
    root.set_config("events/scroll/index_middle_distance_threshold", 0.25);
    // The first threshold is about 0.25, the size of this shape's speed. For 0 the hand has a rise
    // of 0.15, which makes the speed about zero, and it still scrolls.
    for (double threshold : {std::abs(speed_of(shape)), 0.0}) {
        root.set_config("events/scroll/movement_threshold", threshold);
        auto s = scene();
        s->frame(scrolling(threshold == 0 ? scroll_hand(0.15, 0.1) : shape));
        EXPECT_EQ(s->calls.size(), 1u) << threshold;
    }
    root.set_config("events/scroll/movement_threshold", 0.1);
    auto small = scene();
    small->frame(scrolling(scroll_hand(0.2, 0.1)));  // -0.05
    EXPECT_TRUE(small->calls.empty());
}

TEST_F(ScrollTest, EitherHandsEndStopsItAndUnboundScrollIsRefusedAtWiring) {
    auto s = scene();
    const HandShape shape = scroll_hand(0.45, 0.1);
    s->frames(3, {{"Left", holding(shape, {"scroll"})}, {"Right", holding(shape, {"scroll"})}});
    // Empties the recorded calls, so that what follows concerns just the frames from the left
    // hand's end onwards.
    s->take();
    s->frame({{"Left", holding(shape, {})}, {"Right", holding(shape, {"scroll"})}});
    s->frame({{"Right", holding(shape, {"scroll"})}});
    EXPECT_TRUE(s->calls.empty());
    try {
        HandEventScene unbound(std::make_shared<ScrollEvent>(), {});
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_NE(std::string(e.what()).find("ScrollEvent: the trigger \"scroll\""), std::string::npos) << e.what();
    }
    root.erase("config.json", "events/scroll/movement_threshold");
    EXPECT_THROW(ScrollEvent(), KeyError);
}

class ZoomTest : public HandEventTest {
protected:
    void SetUp() override {
        root.set_config("events/zoom/frames_for_switch", 1);
        root.set_config("events/zoom/movement_threshold", 0.1);
    }
    static std::map<std::string, HandFrame> pinching(double left_x, double right_x, bool left = true, bool right = true) {
        return {{"Left", holding(hand_at(left_x, 0.5), left ? std::set<std::string>{"index_pinch"} : std::set<std::string>{})},
                {"Right", holding(hand_at(right_x, 0.5, 1, "Right"),
                                  right ? std::set<std::string>{"index_pinch"} : std::set<std::string>{})}};
    }
    // The measure of the event: index tips apart in mean palm heights.
    static double measure(double left_x, double right_x) {
        const HandShape l = hand_at(left_x, 0.5), r = hand_at(right_x, 0.5, 1, "Right");
        return dist(l.at("index_tip"), r.at("index_tip")) / open_palm_height();
    }
    std::unique_ptr<HandEventScene> scene(BodypartNames names = {{"Left", "dom_hand"}, {"Right", "off_hand"}}) {
        return std::make_unique<HandEventScene>(std::make_shared<ZoomEvent>(), std::vector<std::string>{"zoom"}, names);
    }
};

TEST_F(ZoomTest, TheFrameToFrameChangeOfTheFingertipDistanceZooms) {
    // Run with the roles swapped as well: the signed result must not depend on which hand is
    // dominant. Spreading gives a positive amount, closing a negative one.
    for (const BodypartNames& names : {BodypartNames{{"Left", "dom_hand"}, {"Right", "off_hand"}},
                                       BodypartNames{{"Left", "off_hand"}, {"Right", "dom_hand"}}}) {
        auto s = scene(names);
        s->frame(pinching(0.3, 0.7));  // both start: only the distance is stored
        EXPECT_TRUE(s->calls.empty());
        s->frame(pinching(0.2, 0.8));
        s->frame(pinching(0.2, 0.8));  // held still: no change
        s->frame(pinching(0.25, 0.75));
        ASSERT_EQ(s->calls.size(), 2u);
        EXPECT_NEAR(s->calls[0].args[0].as_float(), measure(0.2, 0.8) - measure(0.3, 0.7), 1e-9);
        EXPECT_GT(s->calls[0].args[0].as_float(), 0.1);
        EXPECT_NEAR(s->calls[1].args[0].as_float(), measure(0.25, 0.75) - measure(0.2, 0.8), 1e-9);
        EXPECT_LT(s->calls[1].args[0].as_float(), -0.1);
    }
}

// The count starts when both hands pinch. With settings 0 and 1 the gate is open in the first such
// frame, but no earlier distance exists, so the call comes in frame 2. With setting 5 it comes in
// frame 5 rather than 6, which requires distances to be stored while the gate is still closed.
TEST_F(ZoomTest, TheGateCountsTheLaterPinchAndAChangeOfExactlyTheThresholdDoesNothing) {
    struct Case {
        int setting, first_call_frame;
    } cases[] = {{0, 2}, {1, 2}, {5, 5}};
    for (const auto& c : cases) {
        root.set_config("events/zoom/frames_for_switch", c.setting);
        auto s = scene();
        // If these four frames counted, setting 5 would already be met at the first shared pinch
        // and the call would come in frame 2.
        s->frames(4, pinching(0.3, 0.7, true, false));  // one hand pinches long before the other
        int frame = 0;
        while (s->calls.empty() && frame < 10) s->frame(pinching(0.3 - 0.05 * ++frame, 0.7));
        EXPECT_EQ(frame, c.first_call_frame) << c.setting;
    }
    root.set_config("events/zoom/frames_for_switch", 1);
    // The threshold is computed by the same expression as the expected change. Equality does not
    // zoom here, whereas a scroll speed equal to its threshold passes.
    root.set_config("events/zoom/movement_threshold", measure(0.2, 0.8) - measure(0.3, 0.7));
    auto s = scene();
    s->frame(pinching(0.3, 0.7));
    s->frame(pinching(0.2, 0.8));
    EXPECT_TRUE(s->calls.empty());
}

TEST_F(ZoomTest, AddedWhileBothPinchAndAfterAPauseItStartsFromTheNextChange) {
    HandEventScene s;
    s.frames(5, pinching(0.3, 0.7));
    s.attach(std::make_shared<ZoomEvent>(), {"zoom"}, {{"Left", "dom_hand"}, {"Right", "off_hand"}});
    s.frame(pinching(0.2, 0.8));  // past the gate but no previous distance: stores only
    EXPECT_TRUE(s.calls.empty());
    s.frame(pinching(0.1, 0.9));
    EXPECT_EQ(s.calls.size(), 1u);
    // Zooming needs both hands, so a mapping that names just one is refused.
    EXPECT_THROW(ZoomEvent().set_bodypart_names({{"Left", "dom_hand"}}), RuntimeError);
}

}  // namespace
}  // namespace vexmoro
