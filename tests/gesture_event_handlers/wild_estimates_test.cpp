// Every cursor, touch and pen path fed what a network may answer: NaN, infinities, numbers far too
// large for a pixel and points beyond the screen. Each is dropped (nothing moves, touches or draws),
// the handler runs on and takes the next sound point as if the wild ones had never come, and the
// first drop is said in one line.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "gesture_event_handlers/area_of_interest.hpp"
#include "gesture_event_handlers/desktop_mouse.hpp"
#include "gesture_event_handlers/desktop_pen.hpp"
#include "gesture_event_handlers/desktop_touch.hpp"
#include "gesture_event_handlers/monitor_tracker.hpp"
#include "pointer_fixture.hpp"

namespace vexmoro {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// What the handlers must never act on, as either coordinate or as an amount, besides a value just
// beyond what the path takes.
constexpr double kWild[] = {kNaN, kInf, -kInf, 1e300, -136475348303.28333};

class WildEstimates : public testing::PointerTest {
protected:
    WildEstimates() {
        set_monitors({{0, 0, 1920, 1080}});
        for (const char* path : {"handlers/mouse/smoothing", "handlers/zoom/smoothing", "handlers/touch/smoothing"})
            root.set_config(path, 2);
        for (const char* path : {"handlers/zoom/speed", "handlers/scroll/speed"}) root.set_config(path, 1);
        root.set_config("handlers/touch/radius", 5);
        root.set_config("general/touchup_on_fail", false);
        root.set_config("handlers/aoi/spacing_levels", Value::list({Value(0.75)}));
        root.set_config("handlers/aoi/screen_x_bound", 1.0);
        root.set_config("handlers/aoi/screen_y_bound", 1.0);
    }

    // Everything the handlers did to the system so far.
    std::size_t effects() const {
        return rec->inputs.size() + rec->cursor_sets.size() + rec->touch_frames.size() + rec->pen_frames.size();
    }

    // The action `name` of `table`, as an event's trigger calls it.
    static HandlerAction action(const ActionTable& table, const std::string& name) {
        for (const auto& [n, a] : table)
            if (n == name) return a;
        ADD_FAILURE() << "no action " << name;
        return {};
    }
};

TEST_F(WildEstimates, EveryCursorTouchAndPenPathDropsThemAndRunsOn) {
    MonitorTracker tracker;
    auto aoi = std::make_shared<AreaOfInterest>(&view(), &tracker, context, 0);
    auto desktop = std::make_shared<DesktopMouse>(&tracker);
    auto aoi_mouse = std::make_shared<AOIMouse>(aoi.get(), context);
    auto touch = std::make_shared<DesktopTouch>(aoi.get());
    auto pen = std::make_shared<DesktopPenInput>(aoi.get());
    const ActionTable mouse_actions = desktop_mouse_actions(desktop), aoi_actions = aoi_mouse_actions(aoi_mouse),
                      touch_actions = desktop_touch_actions(touch), pen_actions = desktop_pen_actions(pen);

    struct Path {
        const char* name;
        const char* mode;  // the current mode while it runs
        HandlerAction act;
        // The call with a wild value at argument `which` (0 or 1), the other one sound.
        std::function<std::vector<Value>(double, int)> args;
        double beyond;  // just beyond what the path takes
    };
    auto pair = [](double sound) {
        return [sound](double v, int which) {
            return std::vector<Value>{Value(which == 0 ? v : sound), Value(which == 1 ? v : sound)};
        };
    };
    auto amount = [](double v, int) { return std::vector<Value>{Value(v)}; };
    auto off_hand = [](double v, int which) {
        return std::vector<Value>{Value::list({Value(which == 0 ? v : 0.6), Value(which == 1 ? v : 0.6)})};
    };
    const double fraction = 2.01, step = 16385, wheel = 2e7;
    const Path paths[] = {
        {"gaze pointer (screen fractions)", "eye_gaze", action(mouse_actions, "move_cursor"), pair(0.5), fraction},
        {"relative steps", "eye_steering", action(mouse_actions, "move_cursor_relative"), pair(3.0), step},
        {"wheel", "nose_scroll_zoom", action(mouse_actions, "scroll"), amount, wheel},
        {"zoom", "hand_zoom", action(aoi_actions, "zoom"), amount, wheel},
        {"nose or hand pointer (camera fractions)", "hand_mouse", action(aoi_actions, "move_cursor"), pair(0.5),
         -1.01},
        {"shooter aim", "body_shooter", action(aoi_actions, "move_cursor"), pair(0.5), fraction},
        {"touch pointer", "hand_touch", action(touch_actions, "move_cursor"), pair(0.5), fraction},
        {"touch press with the off hand", "hand_touch", action(touch_actions, "press"), off_hand, fraction},
        {"pen pointer", "hand_pen", action(pen_actions, "move_cursor"), pair(0.5), fraction},
    };
    // A finger down, so that the off hand's press has something to press.
    action(touch_actions, "move_cursor")({Value(0.5), Value(0.5)});
    action(touch_actions, "tap")();

    ::testing::internal::CaptureStderr();
    for (const auto& path : paths) {
        context.publish_mode(path.mode);
        std::vector<double> wild_values(std::begin(kWild), std::end(kWild));
        wild_values.push_back(path.beyond);
        for (double wild : wild_values) {
            for (int which = 0; which < 2; ++which) {
                const std::size_t before = effects();
                EXPECT_NO_THROW(path.act(path.args(wild, which))) << path.name << " " << wild;
                EXPECT_EQ(effects(), before) << path.name << " acted on " << wild;
            }
        }
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Dropped an estimated point that is not a finite number on or near the screen (x nan, y 0.5): the "
              "cursor stays where it is; later ones are dropped without a word\n");

    // The smoothers never saw a wild value: the sound points land where they would have anyway.
    context.publish_mode("hand_mouse");
    rec->clear();
    action(mouse_actions, "move_cursor")({Value(0.25), Value(0.5)});
    action(aoi_actions, "move_cursor")({Value(0.5), Value(0.5)});
    action(pen_actions, "move_cursor")({Value(0.5), Value(0.5)});
    EXPECT_EQ(rec->cursor_sets, (std::vector<platform::Point>{{480, 540}, {960, 540}, {960, 540}}));
    action(touch_actions, "press")({Value::list({Value(0.75), Value(0.5)})});
    ASSERT_FALSE(rec->touch_frames.empty());
    const auto& fingers = rec->touch_frames.back();  // after the one finger's lift
    ASSERT_EQ(fingers.size(), 2u);
    EXPECT_EQ(fingers[0].pointerInfo.ptPixelLocation.x, 960);
    EXPECT_EQ(fingers[1].pointerInfo.ptPixelLocation.x, 1440);
    action(mouse_actions, "scroll")({Value(2.0)});
    action(mouse_actions, "move_cursor_relative")({Value(5.0), Value(-5.0)});
    EXPECT_EQ(inputs(), (std::vector<std::string>{"wheel 240"}));
    EXPECT_EQ(rec->cursor, (platform::Point{965, 535}));
}

}  // namespace
}  // namespace vexmoro
