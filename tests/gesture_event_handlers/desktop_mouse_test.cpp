/*
 * Runs a mouse against recorded platform calls: a test prepares monitors and config, builds the
 * mouse, calls it, then compares the cursor positions and input events left in rec. Absolute moves
 * go through a moving average, while relative moves add to the position read back. Settings must
 * be in place before make(), since construction throws when one it needs is missing. Wheel amounts
 * come out as speed times multiplier times 120, cut towards zero.
 */
#include "gesture_event_handlers/desktop_mouse.hpp"

#include "common/errors.hpp"
#include "gesture_event_handlers/monitor_tracker.hpp"
#include "pointer_fixture.hpp"

namespace vexmoro {
namespace {

TEST(Smoother, MeansTheLastWindowOfValues) {
    Smoother three(3);
    std::vector<double> got;
    for (double v : {3, 6, 9, 12}) got.push_back(three.smooth(v));
    // Until the window is full the mean covers the values so far: 3, then (3 + 6) / 2 = 4.5. The
    // fourth value pushes out the 3, giving (6 + 9 + 12) / 3 = 9.
    EXPECT_EQ(got, (std::vector<double>{3.0, 4.5, 6.0, 9.0}));
    Smoother one(1);
    EXPECT_EQ(one.smooth(7), 7.0);
    EXPECT_EQ(one.smooth(-2), -2.0);
    EXPECT_THROW(Smoother(0), ValueError);
}

class DesktopMouseTest : public testing::PointerTest {
protected:
    DesktopMouseTest() {
        // The work area is 40 pixels shorter than the monitor, so a vertical 0.5 shows which one
        // counts: 520 from 1040, not 540 from 1080.
        rec->monitors = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, "primary"}};
        root.set_config("handlers/mouse/smoothing", 3);
        root.set_config("handlers/zoom/smoothing", 3);
        root.set_config("handlers/zoom/speed", 1);
        root.set_config("handlers/scroll/speed", 1);
    }
    // The fixture owns the tracker, so it outlives a mouse held by a test body. A second call
    // destroys the first tracker, so an earlier mouse must not be used after it.
    std::unique_ptr<DesktopMouse> make() {
        tracker = std::make_unique<MonitorTracker>();
        return std::make_unique<DesktopMouse>(tracker.get());
    }
    std::unique_ptr<MonitorTracker> tracker;
};

TEST_F(DesktopMouseTest, AbsoluteMovesAreSmoothedAndTruncated) {
    auto mouse = make();
    mouse->move_cursor(0.5, 0.5);  // the window starts empty: the first move lands exactly
    mouse->move_cursor(1.0, 1.0);
    mouse->move_cursor_pixel(-10.7 * 3 - 960 - 1920, -1.5 * 3 - 520 - 1040);  // means -10.7, -1.5
    // Truncation goes towards zero: -10.7 becomes -10, where rounding down would give -11.
    EXPECT_EQ(rec->cursor_sets, (std::vector<platform::Point>{{960, 520}, {1440, 780}, {-10, -1}}));
    EXPECT_TRUE(rec->inputs.empty());
}

TEST_F(DesktopMouseTest, RelativeMovesTruncateTheSumAndBypassTheSmoothers) {
    auto mouse = make();
    mouse->move_cursor_pixel(100, 100);
    // The sums 100.7 and 99.7 become 100 and 99. Truncating the offsets first would leave y at
    // 100.
    mouse->move_cursor_relative(0.7, -0.3);
    EXPECT_EQ(rec->cursor, (platform::Point{100, 99}));
    mouse->move_cursor_relative(50, 50);
    EXPECT_EQ(rec->cursor, (platform::Point{150, 149}));
    mouse->move_cursor_pixel(400, 400);  // averaged with the earlier absolute move only
    EXPECT_EQ(rec->cursor, (platform::Point{250, 250}));

    rec->cursor_readable = false;
    mouse->move_cursor_relative(5, 5);  // nothing to move from: nothing happens
    EXPECT_EQ(rec->cursor_sets.size(), 4u);
}

TEST_F(DesktopMouseTest, ButtonActionsSendExactlyTheirInputs) {
    auto mouse = make();
    struct Case {
        void (BaseMouse::*action)();
        std::vector<std::string> inputs;
    };
    const Case cases[] = {
        {&BaseMouse::left_press, {"button 0x2"}},
        {&BaseMouse::left_release, {"button 0x4"}},
        {&BaseMouse::right_press, {"button 0x8"}},
        {&BaseMouse::right_release, {"button 0x10"}},
        {&BaseMouse::left_click, {"button 0x2", "button 0x4"}},
        {&BaseMouse::right_click, {"button 0x8", "button 0x10"}},
        {&BaseMouse::double_click, {"button 0x2", "button 0x4", "button 0x2", "button 0x4"}},
    };
    for (const auto& c : cases) {
        rec->clear();
        ((*mouse).*c.action)();
        EXPECT_EQ(inputs(), c.inputs);
        EXPECT_TRUE(rec->cursor_sets.empty());
    }
    rec->clear();
    mouse->left_press();
    mouse->left_press();  // presses are not paired with releases
    EXPECT_EQ(inputs(), (std::vector<std::string>{"button 0x2", "button 0x2"}));
}

TEST_F(DesktopMouseTest, ScrollSendsOneUnsmoothedWheelInput) {
    struct Case {
        double multiplier;
        std::optional<double> speed;
        std::vector<std::string> inputs;
    };
    // The first case passes no speed and yields 600 = 5 * 120, so the default speed is 5. In the
    // last, 119.88 is cut to 119.
    const Case cases[] = {
        {1, std::nullopt, {"wheel 600"}},
        {2, -1.5, {"wheel -360"}},
        {1, 0, {}},
        {0.001, 4, {"wheel 0"}},  // a product of 0.004 is not 0: one input of 0
        {1, 0.999, {"wheel 119"}},
    };
    for (const auto& c : cases) {
        root.set_config("handlers/scroll/speed", c.multiplier);
        auto mouse = make();
        rec->clear();
        if (c.speed)
            mouse->scroll(*c.speed);
        else
            mouse->scroll();
        EXPECT_EQ(inputs(), c.inputs) << c.multiplier;
    }
}

TEST_F(DesktopMouseTest, ZoomHoldsControlAroundASmoothedWheelInput) {
    auto mouse = make();
    mouse->zoom(5);
    mouse->zoom(5);
    mouse->zoom(-5);  // the mean of 5, 5, -5 still zooms in
    const std::string down = "key 17 scan 29 down", up = "key 17 scan 29 up";
    // The third mean is 5 / 3, and 5 / 3 * 120 = 200.
    EXPECT_EQ(inputs(), (std::vector<std::string>{down, "wheel 600", up, down, "wheel 600", up, down, "wheel 200", up}));

    auto fresh = make();
    rec->clear();
    fresh->zoom(0);
    // A mean of 0 skips the wheel input but still presses and releases the key, unlike scroll(0),
    // which sends nothing.
    EXPECT_EQ(inputs(), (std::vector<std::string>{down, up}));
}

TEST_F(DesktopMouseTest, SetPosSendsOneTruncatedRelativeMotion) {
    set_pos(3.9, -2.9);
    EXPECT_EQ(inputs(), (std::vector<std::string>{"move 3 -2"}));
}

TEST_F(DesktopMouseTest, MissingSettingsFailConstructionAndNoModeFileIsRead) {
    root.erase("config.json", "handlers/zoom/speed");
    EXPECT_THROW(make(), KeyError);
    // Put back so that the next construction does not fail for this setting.
    root.set_config("handlers/zoom/speed", 1);
    // The current mode comes from its owner, the mode controller: the mouse reads no mode file.
    root.remove_file("mode_controller.json");
    EXPECT_NO_THROW(make());
}

}  // namespace
}  // namespace vexmoro
