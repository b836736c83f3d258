/*
 * Drives two events by the height of an open palm in the frame. PalmHeightChangeEvent sorts the
 * height into levels and sends a new level once it has lasted for enough consecutive frames.
 * HandDepthClickEvent looks for a quick rise followed by a fall and clicks at the place where the
 * rise began. Frames come from palm(), and the click tests also put a manual clock in use, because
 * the time between rise and fall decides.
 */
#include "common/clock.hpp"
#include "common/errors.hpp"
#include "gesture_events/hand_depth_click_event.hpp"
#include "gesture_events/palm_height_change_event.hpp"
#include "hand_event_fixture.hpp"

namespace vexmoro {
namespace {

using namespace testing;

// The open hand, palm to the camera, with the given palm height and palm centre.
std::map<std::string, HandFrame> palm(double height, bool facing = true, double x = 0.5, double y = 0.5) {
    // The scale is the wanted height over the height of the unscaled hand, so tests can write
    // heights in the same measure as the configured bounds.
    return {{"Left", holding(hand_at(x, y, height / open_palm_height()),
                             facing ? std::set<std::string>{"facing_camera"} : std::set<std::string>{})}};
}

class PalmHeightTest : public HandEventTest {
protected:
    void SetUp() override {
        root.set_config("events/palm_height_change/levels", Value::list({Value(0.0), Value(0.12), Value(0.23)}));
        root.set_config("events/palm_height_change/frames_for_switch", 3);
        // Three entries, so the area of interest accepts the levels 0 to 2. The number of entries
        // limits what is sent, whatever number of bounds the event has.
        root.set_config("handlers/aoi/spacing_levels", Value::list({Value(0.4), Value(0.5), Value(0.6)}));
    }
    static std::vector<Value> levels(const HandEventScene& s) {
        std::vector<Value> out;
        // A call without arguments, as removal makes it, is shown as "none" so that it can stand
        // in one list with the levels.
        for (const auto& c : s.calls) out.push_back(c.args.empty() ? Value("none") : c.args[0]);
        return out;
    }
};

TEST_F(PalmHeightTest, BracketsOfThePalmHeight) {
    PalmHeightChangeEvent event;
    // Each bound belongs to the bracket it opens: 0.12 is already 1, while 0.229 is still 1. Above
    // the last bound the bracket stays at 2, and below the first it is -1, which is corrected
    // before a level is sent.
    const std::pair<double, int64_t> cases[] = {{0.05, 0}, {0.12, 1}, {0.229, 1}, {0.23, 2}, {0.4, 2}, {-0.1, -1}};
    for (const auto& [height, level] : cases) EXPECT_EQ(event._bracket_of(height), level) << height;
}

// Palm heights frame by frame against the levels sent (set-up first).
TEST_F(PalmHeightTest, ANewLevelIsSentOnItsNthConsecutiveFrame) {
    struct Case {
        const char* name;
        // The level to start from, sent at set-up. Without one, 0 is sent but not taken as active,
        // so a hand resting at level 0 sends it again on its second frame in the fifth row.
        std::optional<int64_t> active;
        int frames_for_switch;
        // In the second row 0.2 lies at the active level 1 and clears a count of 2, so three more
        // frames at 0.3 are needed. In the third row each frame changes level, the count restarts
        // at 1 and never gets to 2.
        std::vector<double> heights;
        std::vector<Value> sent;
    } cases[] = {
        {"three frames at 2", 1, 3, {0.3, 0.3, 0.3, 0.3}, {Value(1), Value(2)}},
        {"a frame at the active level clears the count", 1, 3, {0.3, 0.3, 0.2, 0.3, 0.3, 0.3}, {Value(1), Value(2)}},
        {"alternating levels never switch", std::nullopt, 2, {0.3, 0.05, 0.3, 0.05}, {Value(0)}},
        {"one frame", 2, 1, {0.05}, {Value(2), Value(0)}},
        {"no starting level: 0 is sent once more", std::nullopt, 2, {0.05, 0.05, 0.05}, {Value(0), Value(0)}},
        {"zero never switches", 1, 0, {0.3, 0.3}, {Value(1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root.set_config("events/palm_height_change/frames_for_switch", c.frames_for_switch);
        HandEventScene s(std::make_shared<PalmHeightChangeEvent>(c.active), {"level_change"});
        for (double h : c.heights) s.frame(palm(h));
        EXPECT_EQ(levels(s), c.sent);
    }
}

TEST_F(PalmHeightTest, HandsBeyondTheBoundsGetTheNearestLevelTheAreaOfInterestAccepts) {
    root.set_config("events/palm_height_change/frames_for_switch", 1);
    root.set_config("events/palm_height_change/levels", Value::list({Value(0.1), Value(0.2), Value(0.3), Value(0.4)}));
    HandEventScene s(std::make_shared<PalmHeightChangeEvent>(1), {"level_change"});
    s.frame(palm(0.05));  // below every bound: level 0, not -1
    s.frame(palm(0.5));   // bracket 3, but the area of interest has 3 levels: 2
    EXPECT_EQ(levels(s), (std::vector<Value>{Value(1), Value(0), Value(2)}));
    // A starting level is limited too: 7 becomes 2 before it is sent at set-up.
    HandEventScene too_high(std::make_shared<PalmHeightChangeEvent>(7), {"level_change"});
    EXPECT_EQ(levels(too_high), std::vector<Value>{Value(2)});

    // Without bounds no height has a bracket, so the frames send nothing; what remains is the
    // starting level and the call on removal.
    root.set_config("events/palm_height_change/levels", Value::list());
    HandEventScene no_bounds(std::make_shared<PalmHeightChangeEvent>(), {"level_change"});
    no_bounds.frames(3, palm(0.3));
    no_bounds.remove();
    EXPECT_EQ(levels(no_bounds), (std::vector<Value>{Value(0), Value("none")}));
}

TEST_F(PalmHeightTest, RemovalSendsNoLevelAndTheTriggerMustBeBound) {
    HandEventScene s(std::make_shared<PalmHeightChangeEvent>(), {"level_change"});
    s.remove();
    EXPECT_EQ(s.calls, (std::vector<TriggerCall>{call("level_change", {Value(0)}), call("level_change")}));
    EXPECT_THROW(HandEventScene(std::make_shared<PalmHeightChangeEvent>(), {}), RuntimeError);
    root.erase("config.json", "events/palm_height_change/levels");
    EXPECT_THROW(PalmHeightChangeEvent(), KeyError);
}

class DepthClickTest : public HandEventTest {
protected:
    void SetUp() override {
        root.set_config("events/hand_depth_click/min_distance", 0.2);
        root.set_config("events/hand_depth_click/max_duration", 0.5);
    }
    ManualClock clock{10};
    // Declared after clock, so it is destroyed first and the manual clock outlives its use.
    ScopedClock use{clock};
};

// Palm heights with the clock before each frame, against the calls.
TEST_F(DepthClickTest, AQuickPushClicksWhereItBegan) {
    struct Step {
        double t, height, x;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // In the first row the rise begins at 0.11 and falls at 0.14 after 0.3 s: 0.03 / 0.11 is
        // about 0.27, above 0.2, so it clicks. The second row takes 0.6 s, and the third exactly
        // 0.5 s, which is no longer in time. In the fourth the fall ends at 0.10, below where the
        // rise began.
        bool clicks;
    } cases[] = {
        {"push in 0.3 s", {{0, 0.10, 0.1}, {1, 0.11, 0.2}, {1.1, 0.13, 0.3}, {1.2, 0.15, 0.4}, {1.3, 0.14, 0.5}}, true},
        {"too slow", {{0, 0.10, 0.1}, {1, 0.11, 0.2}, {1.1, 0.13, 0.3}, {1.2, 0.15, 0.4}, {1.6, 0.14, 0.5}}, false},
        {"exactly the time", {{0, 0.10, 0.1}, {1, 0.11, 0.2}, {1.1, 0.13, 0.3}, {1.5, 0.14, 0.5}}, false},
        {"a level frame neither starts nor ends", {{0, 0.10, 0.1}, {1, 0.11, 0.2}, {1.1, 0.12, 0.3}, {1.2, 0.12, 0.3}, {1.3, 0.10, 0.5}}, false},
        {"a fall without a motion", {{0, 0.15, 0.1}, {1, 0.10, 0.2}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandEventScene s(std::make_shared<HandDepthClickEvent>(), {"click", "move"});
        for (const auto& step : c.steps) {
            // Set before the frame, since the event takes the time while the frame is played.
            clock.set(10 + step.t);
            s.frame(palm(step.height, true, step.x));
        }
        if (!c.clicks) {
            EXPECT_TRUE(s.calls.empty());
            continue;
        }
        // The order matters: move first brings the pointer to where the rise began, then click
        // acts there.
        ASSERT_EQ(s.names(), (std::vector<std::string>{"move", "click"}));
        EXPECT_NEAR(s.calls[0].args[0].as_float(), 0.2, 1e-12);  // the palm centre of the first rising frame
        EXPECT_NEAR(s.calls[0].args[1].as_float(), 0.5, 1e-12);
    }
}

TEST_F(DepthClickTest, ARiseOfExactlyTheDistanceAndAPauseDoNotClick) {
    HandEventScene exact(std::make_shared<HandDepthClickEvent>(), {"click"});
    // The height of the falling frame is what counts, not the peak: 0.16 would give 0.28 and a
    // click.
    for (double h : {0.10, 0.125, 0.16, 0.15}) exact.frame(palm(h));  // (0.15 - 0.125) / 0.125 = 0.2
    EXPECT_TRUE(exact.calls.empty());

    HandEventScene paused(std::make_shared<HandDepthClickEvent>(), {"click"});
    paused.frame(palm(0.10));
    paused.frame(palm(0.11));
    // A rise counted from 0.11 is now past the 0.5 s limit, and one counted from 0.15 would end
    // lower than it began, so neither reading clicks.
    clock.advance(1);
    paused.frame(palm(0.11, false));  // the hand turns away for a second
    paused.frame(palm(0.15));
    paused.frame(palm(0.14));
    EXPECT_TRUE(paused.calls.empty());

    // The clock stands still, so the time is 0 and the push clicks. Move may stay unbound and is
    // then left out, whereas a missing click is refused.
    HandEventScene no_move(std::make_shared<HandDepthClickEvent>(), {"click"});
    for (double h : {0.10, 0.11, 0.15, 0.14}) no_move.frame(palm(h));
    EXPECT_EQ(no_move.names(), std::vector<std::string>{"click"});
    EXPECT_THROW(HandEventScene(std::make_shared<HandDepthClickEvent>(), {"move"}), RuntimeError);
}

}  // namespace
}  // namespace vexmoro
