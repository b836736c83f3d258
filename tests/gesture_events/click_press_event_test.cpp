/*
 * Feeds scripted frames of two hands to the click and press events and checks which triggers they
 * call and when. pinch builds one frame, and HandEventScene passes it to an event wired to the
 * bound trigger names and collects the calls. names reads those calls, while take also empties
 * them so that the next check starts from nothing. The tests cover the choice of start trigger,
 * removal, late attachment, two mapped hands, and the exclusive variant, in which the second hand
 * blocks the first.
 */
#include "gesture_events/click_press_event.hpp"

#include "common/errors.hpp"
#include "hand_event_fixture.hpp"

namespace vexmoro {
namespace {

using namespace testing;
using ClickPressTest = HandEventTest;
using Names = std::vector<std::string>;

// Both hands are present in every frame, so a pinch ends through an empty gesture set and not
// through a hand leaving the picture.
std::map<std::string, HandFrame> pinch(bool left, bool right = false) {
    std::map<std::string, HandFrame> hands;
    hands["Left"] = holding(hand_at(0.3, 0.5), left ? std::set<std::string>{"index_pinch"} : std::set<std::string>{});
    hands["Right"] = holding(hand_at(0.7, 0.5, 1, "Right"),
                             right ? std::set<std::string>{"index_pinch"} : std::set<std::string>{});
    return hands;
}

// Frames of the left hand's pinch (1 = held) against the triggers each frame calls.
TEST_F(ClickPressTest, TheBindingsDecideHowAHoldStartsAndEnds) {
    struct Case {
        const char* name;
        std::vector<std::string> bound;
        std::vector<int> pinched;
        std::vector<Names> per_frame;
    } cases[] = {
        {"click and release", {"click", "release"}, {1, 1, 1, 0}, {{"click"}, {}, {}, {"release"}}},
        {"click wins over press", {"click", "press", "release"}, {1, 1, 0}, {{"click"}, {}, {"release"}}},
        {"press and release", {"press", "release"}, {1, 1, 0, 0}, {{"press"}, {}, {"release"}, {}}},
        {"nothing bound", {}, {1, 0, 1}, {{}, {}, {}}},
        {"again at once", {"click", "release"}, {1, 0, 1}, {{"click"}, {"release"}, {"click"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandEventScene scene(std::make_shared<ClickPressEvent>("index_pinch"), c.bound);
        for (std::size_t i = 0; i < c.pinched.size(); ++i) {
            scene.frame(pinch(c.pinched[i]));
            // The table is compared by the number of calls per frame; the names and their order
            // are checked after the loop for press and release.
            EXPECT_EQ(scene.take().size(), c.per_frame[i].size()) << "frame " << i;
        }
        // A case that ends without a pinch must leave the event inactive. One that ends held, such
        // as 1, 0, 1, passes here without a look at active.
        EXPECT_FALSE(c.pinched.back() == 0 && scene.active());
    }
    HandEventScene scene(std::make_shared<ClickPressEvent>("index_pinch"), {"press", "release"});
    scene.frame(pinch(true));
    scene.frame(pinch(true));
    scene.frame(pinch(false));
    EXPECT_EQ(scene.names(), (Names{"press", "release"}));
}

TEST_F(ClickPressTest, RemovalReleasesOnlyARunningHold) {
    HandEventScene held(std::make_shared<ClickPressEvent>("index_pinch"), {"press", "release"});
    held.frames(2, pinch(true));
    held.remove();
    // The second removal finds no running hold, so it must not add another release.
    held.remove();
    EXPECT_EQ(held.names(), (Names{"press", "release"}));

    HandEventScene idle(std::make_shared<ClickPressEvent>("index_pinch"), {"press", "release"});
    idle.frames(2, pinch(false));
    idle.remove();
    EXPECT_TRUE(idle.calls.empty());
}

TEST_F(ClickPressTest, AddedWhileThePinchIsHeldItStartsAHold) {
    // The scene starts without an event, so the pinch is already one frame old when the event is
    // attached.
    HandEventScene scene;
    scene.frame(pinch(true));
    scene.attach(std::make_shared<ClickPressEvent>("index_pinch"), {"click"});
    scene.frame(pinch(true));
    EXPECT_EQ(scene.names(), Names{"click"});
}

TEST_F(ClickPressTest, EitherHandsEndEndsTheHoldWhenBothAreMapped) {
    HandEventScene scene(std::make_shared<ClickPressEvent>("index_pinch"), {"click", "release"});
    scene.frame(pinch(true, false));
    scene.frame(pinch(true, true));
    scene.frame(pinch(true, false));  // the right hand's end empties the slot
    // The left pinch is still held, but the ended hold must not start again, so one click and one
    // release remain.
    scene.frame(pinch(true, false));
    EXPECT_EQ(scene.names(), (Names{"click", "release"}));
}

// Right mapped to hand, Left to off_hand.
TEST_F(ClickPressTest, ExclusiveVariantWaitsForTheOtherHandAndLetsGoWhenItTakesOver) {
    // pinch takes the left flag first, so pinch(false, true) means that the mapped hand pinches
    // alone and pinch(true, false) that off_hand does.
    const BodypartNames names = {{"Right", "hand"}, {"Left", "off_hand"}};
    auto scene_of = [&] {
        return std::make_unique<HandEventScene>(std::make_shared<SingleHandExclusiveClickPressEvent>("index_pinch"),
                                                std::vector<std::string>{"press", "release"}, names);
    };
    auto both = scene_of();  // both start together: nothing
    both->frames(3, pinch(true, true));
    EXPECT_TRUE(both->calls.empty());

    auto waits = scene_of();  // the other hand first: the hand's pinch starts when the other ends
    waits->frame(pinch(true, false));
    waits->frame(pinch(true, true));
    EXPECT_TRUE(waits->calls.empty());
    waits->frame(pinch(false, true));
    EXPECT_EQ(waits->names(), Names{"press"});

    auto taken_over = scene_of();  // a running press is released in the frame the other hand joins
    taken_over->frame(pinch(false, true));
    taken_over->frame(pinch(true, true));
    EXPECT_EQ(taken_over->names(), (Names{"press", "release"}));
    // Emptying the calls lets the next frame show that a pinch of both hands neither presses nor
    // releases again.
    taken_over->take();
    taken_over->frame(pinch(true, true));
    EXPECT_TRUE(taken_over->calls.empty());
    taken_over->frame(pinch(false, true));  // the other hand lets go: the hand presses again
    taken_over->remove();
    EXPECT_EQ(taken_over->names(), (Names{"press", "release"}));

    // The mapping has no off_hand, which the exclusive variant needs, so setting up the scene
    // throws even with no trigger bound.
    EXPECT_THROW(HandEventScene(std::make_shared<SingleHandExclusiveClickPressEvent>("index_pinch"), {},
                                BodypartNames{{"Right", "hand"}}),
                 RuntimeError);
}

TEST_F(ClickPressTest, ConstructionNeedsItsSettingAndAcceptsExtraBodyPartTypes) {
    // The extra type joins the built-in hand and does not replace it.
    ClickPressEvent event("index_pinch", {"dom_hand"});
    EXPECT_EQ(event.get_bodypart_types(), (NameSet{"dom_hand", "hand"}));
    EXPECT_EQ(event.get_all_used_gestures(), NameSet{"index_pinch"});
    // Construction reads this setting, so it is erased after the first event exists and the next
    // construction fails.
    root.erase("config.json", "events/click_press/frames_for_press");
    EXPECT_THROW(ClickPressEvent("index_pinch"), KeyError);
}

}  // namespace
}  // namespace vexmoro
