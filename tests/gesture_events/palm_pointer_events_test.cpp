/*
 * Feeds hand frames to a scene that records the "move" calls of an event. A frame gives the hands,
 * their landmarks and the gestures they hold; while the matching gesture is held, the palm
 * centre's x and y arrive as the two trigger arguments. Later cases cover two hands sharing one
 * event, an event attached late and a hand lacking its palm landmark.
 */
#include "gesture_events/gun_move_event.hpp"
#include "gesture_events/hand_active_event.hpp"
#include "hand_event_fixture.hpp"

namespace vexmoro {
namespace {

using namespace testing;
using PalmPointerTest = HandEventTest;

TEST_F(PalmPointerTest, EveryHeldFrameMovesToThePalmCentreAndTheEndingFrameDoesNot) {
    HandEventScene scene(std::make_shared<HandActiveEvent>(), {"move"});
    scene.frame({{"Left", holding(hand_at(0.4, 0.5), {"facing_camera"})}});
    scene.frame({{"Left", holding(hand_at(0.45, 0.55), {"facing_camera"})}});
    scene.frame({{"Left", holding(hand_at(-0.05, 1.1), {"facing_camera"})}});  // beyond the frame: unchanged
    // The empty gesture set ends the hold, so the palm's move to (0.6, 0.6) must leave no fourth
    // call.
    scene.frame({{"Left", holding(hand_at(0.6, 0.6), {})}});
    const std::vector<std::pair<double, double>> expected = {{0.4, 0.5}, {0.45, 0.55}, {-0.05, 1.1}};
    ASSERT_EQ(scene.calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(scene.calls[i].trigger, "move");
        EXPECT_NEAR(scene.calls[i].args.at(0).as_float(), expected[i].first, 1e-12);
        EXPECT_NEAR(scene.calls[i].args.at(1).as_float(), expected[i].second, 1e-12);
    }
    EXPECT_FALSE(scene.active());
    scene.remove();
    EXPECT_EQ(scene.calls.size(), expected.size());
}

TEST_F(PalmPointerTest, EachClassFollowsItsOwnGesture) {
    HandEventScene hand(std::make_shared<HandActiveEvent>(), {"move"});
    HandEventScene gun(std::make_shared<GunMoveEvent>(), {"move"});
    // Both scenes see the same two frames, so the counts 0 and 2 can differ only through the
    // gesture the event class listens to.
    for (auto* scene : {&hand, &gun}) scene->frames(2, {{"Right", holding(hand_at(0.5, 0.5), {"gun_move"})}});
    EXPECT_TRUE(hand.calls.empty());
    EXPECT_EQ(gun.calls.size(), 2u);
}

TEST_F(PalmPointerTest, TwoHandsOnOneTypeAndOneHandMapped) {
    HandEventScene both(std::make_shared<HandActiveEvent>(), {"move"});
    const HandShape left = hand_at(0.3, 0.5), right = hand_at(0.7, 0.5, 1, "Right");
    both.frame({{"Left", holding(left, {"facing_camera"})}});
    both.frame({{"Left", holding(left, {"facing_camera"})}, {"Right", holding(right, {"facing_camera"})}});
    // Left ends here while right still holds: no call in this frame or the next. With 0.3 from the
    // first frame and 0.7 from the second, that leaves two calls.
    both.frame({{"Left", holding(left, {})}, {"Right", holding(right, {"facing_camera"})}});
    both.frame({{"Right", holding(right, {"facing_camera"})}});
    // The slot held the right hand's gesture; the end of the left one emptied it all the same.
    EXPECT_EQ(both.calls.size(), 2u);
    EXPECT_NEAR(both.calls[1].args[0].as_float(), 0.7, 1e-12);

    HandEventScene right_only(std::make_shared<HandActiveEvent>(), {"move"}, {{"Right", "hand"}});
    // This event maps the right hand alone, so three frames of the left hand's gesture reach
    // nothing.
    right_only.frames(3, {{"Left", holding(left, {"facing_camera"})}});
    EXPECT_TRUE(right_only.calls.empty());
}

TEST_F(PalmPointerTest, AddedWhileTheGestureIsHeldItMovesInThatFrame) {
    HandEventScene scene;
    scene.frame({{"Left", holding(hand_at(0.5, 0.5), {"facing_camera"})}});
    scene.attach(std::make_shared<HandActiveEvent>(), {"move"});
    // Two frames were fed but the event was attached between them, so one call is expected, from
    // this frame.
    scene.frame({{"Left", holding(hand_at(0.5, 0.5), {"facing_camera"})}});
    EXPECT_EQ(scene.names(), std::vector<std::string>{"move"});
}

TEST_F(PalmPointerTest, AFrameWithoutTheHandsLandmarksMovesNothing) {
    // A gesture with no primitives holds even when the hand is gone; its position has no landmarks.
    HandEventScene scene(std::make_shared<HandActiveEvent>(), {"move"});
    scene.frame({{"Left", holding(HandShape::open_left().without("palm_center"), {"facing_camera"})}});
    EXPECT_TRUE(scene.calls.empty());
}

}  // namespace
}  // namespace vexmoro
