/*
 * Checks two events that turn a held gesture into a press, updates and a release. The touch event
 * follows a dominant hand and lets the other hand supply a second point; the pen event follows one
 * gesture and adds a pressure worked out from the palm height and the configured depth bounds.
 * Scenes record the trigger calls in order, and removing an event in mid-hold must still give the
 * release. Pen settings are written before the event is built, since its constructor reads them.
 */
#include <limits>

#include "common/errors.hpp"
#include "gesture_events/pen_drag_event.hpp"
#include "gesture_events/touch_press_event.hpp"
#include "hand_event_fixture.hpp"

namespace vexmoro {
namespace {

using namespace testing;
using Names = std::vector<std::string>;
using TouchTest = HandEventTest;

// Dominant hand Right, other hand Left; 1 = the hand holds "touch".
std::map<std::string, HandFrame> touching(bool dom, bool off, double off_x = 0.3) {
    auto g = [](bool on) { return on ? std::set<std::string>{"touch"} : std::set<std::string>{}; };
    // Both hands stay in the frame whatever the flags say, so a false flag ends the gesture
    // without losing the hand.
    return {{"Right", holding(hand_at(0.7, 0.5, 1, "Right"), g(dom))}, {"Left", holding(hand_at(off_x, 0.5), g(off))}};
}

std::unique_ptr<HandEventScene> touch_scene(std::vector<std::string> bound = {"click", "press", "release"}) {
    return std::make_unique<HandEventScene>(std::make_shared<TouchPressEvent>("touch"), bound,
                                            BodypartNames{{"Right", "dom_hand"}, {"Left", "off_hand"}});
}

TEST_F(TouchTest, TheDominantHandHoldsATouchAndTheOtherHandAddsASecondPoint) {
    auto s = touch_scene();
    s->frame(touching(false, true));  // the other hand alone starts nothing
    EXPECT_FALSE(s->active());
    s->frame(touching(true, false));
    s->frame(touching(true, true, 0.3));
    s->frame(touching(true, true, 0.35));
    // The end of the other hand's gesture gives another press with an empty value: the touch goes
    // on with one point.
    s->frame(touching(true, false));
    // The dominant hand's end releases the touch although the other hand begins its gesture in the
    // same frame, and the frame after adds nothing.
    s->frame(touching(false, true));
    s->frame(touching(false, true));
    const Landmark tip1 = hand_at(0.3, 0.5).at("index_tip"), tip2 = hand_at(0.35, 0.5).at("index_tip");
    auto pair = [](const Landmark& p) { return Value::list({Value(p.x), Value(p.y)}); };
    EXPECT_EQ(s->calls, (std::vector<TriggerCall>{call("click"), call("press", {Value()}), call("press", {pair(tip1)}),
                                                 call("press", {pair(tip2)}), call("press", {Value()}), call("release")}));
    // Both start together: the first press already carries the point.
    auto together = touch_scene();
    together->frame(touching(true, true));
    EXPECT_EQ(together->calls.at(1), call("press", {pair(tip1)}));
}

TEST_F(TouchTest, UnboundTriggersAreSkippedAndRemovalReleasesAHeldTouch) {
    auto no_click = touch_scene({"press", "release"});
    no_click->frame(touching(true, false));
    EXPECT_EQ(no_click->names(), Names{"press"});
    auto no_press = touch_scene({"click", "release"});
    no_press->frames(3, touching(true, true));
    no_press->frame(touching(false, false));
    EXPECT_EQ(no_press->names(), (Names{"click", "release"}));
    auto no_release = touch_scene({"click"});
    no_release->frame(touching(true, false));
    no_release->frame(touching(false, false));
    EXPECT_FALSE(no_release->active());

    auto held = touch_scene();
    held->frame(touching(true, false));
    // Clears the click and press, so the release found below can only come from the removal.
    held->take();
    held->remove();
    EXPECT_EQ(held->names(), Names{"release"});
    auto idle = touch_scene();
    idle->frame(touching(false, false));
    idle->remove();
    EXPECT_TRUE(idle->calls.empty());
}

class PenTest : public HandEventTest {
protected:
    void SetUp() override {
        root.set_config("handlers/pen/min_depth", 0.25);
        root.set_config("handlers/pen/max_depth", 0.75);
        root.set_config("handlers/pen/depth_range", 0.5);
        root.set_config("handlers/pen/pressure_enabled", true);
    }
    std::unique_ptr<HandEventScene> scene(std::vector<std::string> bound = {"press", "update", "update_pressure", "release"}) {
        return std::make_unique<HandEventScene>(std::make_shared<PenDragEvent>("pen"), bound);
    }
    // A hand whose palm height is `height`.
    static std::map<std::string, HandFrame> drawing(double height, bool held = true) {
        // The scale is the wanted height over the open palm's own, which gives the hand that palm
        // height.
        return {{"Left", holding(hand_at(0.5, 0.5, height / open_palm_height()),
                                 held ? std::set<std::string>{"pen"} : std::set<std::string>{})}};
    }
};

TEST_F(PenTest, AStrokePressesUpdatesWithPressureAndReleases) {
    auto s = scene();
    s->frame(drawing(0.5));
    s->frame(drawing(0.5));
    // The ending frame has a different height, 0.3, but brings only the release: no last update or
    // pressure.
    s->frame(drawing(0.3, false));
    EXPECT_EQ(s->calls, (std::vector<TriggerCall>{call("press"), call("update"), call("update_pressure", {Value(512)}),
                                                 call("update"), call("update_pressure", {Value(512)}), call("release")}));
    s->remove();
    EXPECT_EQ(s->calls.size(), 6u);

    // Takes effect for the scene built next; removal in mid-stroke then supplies the release.
    root.set_config("handlers/pen/pressure_enabled", false);
    auto plain = scene();
    plain->frame(drawing(0.5));
    plain->remove();
    EXPECT_EQ(plain->names(), (Names{"press", "update", "release"}));
}

// The rows fit (height - min) / range * 1024 with the fraction cut off and the result kept within
// 0 to 1024: height 0.7 with min 0.25 and range 0.5 gives 0.45 / 0.5 * 1024 = 921.6, hence 921.
// Heights at or below min give 0 and those at or above max give 1024, and min wins where both
// apply: with min 0.75 and max 0.25, height 0.5 gives 0.
TEST_F(PenTest, PressureFromThePalmHeightStaysOnThePensScale) {
    struct Case {
        double min, max, range, height;
        int pressure;
    } cases[] = {
        {0.25, 0.75, 0.5, 0.2, 0},     {0.25, 0.75, 0.5, 0.25, 0},    {0.25, 0.75, 0.5, 0.3, 102},
        {0.25, 0.75, 0.5, 0.5, 512},   {0.25, 0.75, 0.5, 0.7, 921},   {0.25, 0.75, 0.5, 0.75, 1024},
        {0.25, 0.75, 0.5, 0.8, 1024},
        // A configured range smaller than the bounds' own would pass 1024: held at the top.
        {0.25, 0.75, 0.25, 0.6, 1024}, {0.25, 0.75, 0.0, 0.5, 1024},
        // Bounds the wrong way round: up to the lower bound 0, above it the top.
        {0.75, 0.25, -0.5, 0.5, 0},    {0.75, 0.25, -0.5, 0.8, 1024},
        // A negative range between ordered bounds would go below 0.
        {0.25, 0.75, -0.5, 0.5, 0},
        // What the hand network may answer for the palm: no number, or one far beyond any hand.
        {0.25, 0.75, 0.5, std::numeric_limits<double>::quiet_NaN(), 0},
        {0.25, 0.75, 0.5, std::numeric_limits<double>::infinity(), 1024},
        {0.25, 0.75, 0.5, -std::numeric_limits<double>::infinity(), 0},
        {0.25, 0.75, 0.5, 1e300, 1024},
    };
    for (const auto& c : cases) {
        root.set_config("handlers/pen/min_depth", c.min);
        root.set_config("handlers/pen/max_depth", c.max);
        root.set_config("handlers/pen/depth_range", c.range);
        // An event is built per row so that its constructor reads the bounds just written.
        EXPECT_EQ(PenDragEvent("pen")._calculate_pressure(c.height), c.pressure)
            << c.min << " " << c.max << " " << c.range << " " << c.height;
    }
}

TEST_F(PenTest, UnboundTriggersChangeNothingAndSettingsMustExist) {
    auto s = scene({"update_pressure"});
    // With press and update unbound, the frame still yields its pressure, and the end of the
    // gesture still makes the event inactive.
    s->frame(drawing(0.5));
    s->frame(drawing(0.5, false));
    EXPECT_EQ(s->names(), Names{"update_pressure"});
    EXPECT_FALSE(s->active());
    root.erase("config.json", "handlers/pen/depth_range");
    EXPECT_THROW(PenDragEvent("pen"), KeyError);
}

}  // namespace
}  // namespace vexmoro
