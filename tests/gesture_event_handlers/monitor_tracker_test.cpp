/*
 * Checks how fractions of a monitor's work area become desktop coordinates and how the active
 * monitor changes. Each test fills the recording back end's monitor list before it builds the
 * tracker, which starts at index 0. change_monitor() then moves the index that the size, ratio and
 * conversion results depend on.
 */
#include "gesture_event_handlers/monitor_tracker.hpp"

#include "common/errors.hpp"
#include "pointer_fixture.hpp"

namespace vexmoro {
namespace {

using testing::PointerTest;
using MonitorTrackerTest = PointerTest;

TEST_F(MonitorTrackerTest, ConvertsFractionsOfTheWorkAreaWithoutRoundingOrClamping) {
    // The work area, the second rectangle, is 40 pixels shorter than the monitor, so a y of 0.5
    // must give 520 and not 540.
    rec->monitors = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, "primary"}};
    MonitorTracker tracker;
    struct Case {
        double fx, fy, x, y;
    };
    const Case cases[] = {{0.5, 0.5, 960.0, 520.0},  {0, 0, 0, 0},          {1, 1, 1920, 1040},
                          {1.2, -0.1, 2304, -104},    {0.3333, 0, 639.936, 0}};
    for (const auto& c : cases) {
        auto [x, y] = tracker.convert_xy(c.fx, c.fy);
        EXPECT_DOUBLE_EQ(x, c.x) << c.fx;
        EXPECT_DOUBLE_EQ(y, c.y) << c.fy;
    }
    EXPECT_EQ(tracker.get_monitor_size(), (std::array<int, 2>{1920, 1040}));
    EXPECT_DOUBLE_EQ(tracker.get_screen_ratio(), 1920.0 / 1040.0);
}

TEST_F(MonitorTrackerTest, ChangeMonitorWalksTheEnumerationOrderAndWraps) {
    // The second monitor stands left of the primary one: negative desktop coordinates.
    set_monitors({{0, 0, 1920, 1040}, {-1280, 0, 0, 1024}, {1920, -200, 3360, 700}});
    MonitorTracker tracker;
    EXPECT_EQ(tracker._current_monitor, 0);
    std::vector<int> keys;
    for (int i = 0; i < 4; ++i) {
        tracker.change_monitor();
        keys.push_back(tracker._current_monitor);
    }
    EXPECT_EQ(keys, (std::vector<int>{1, 2, 0, 1}));

    EXPECT_EQ(tracker.get_monitor_size(), (std::array<int, 2>{1280, 1024}));
    EXPECT_DOUBLE_EQ(tracker.get_screen_ratio(), 1.25);
    // The second monitor is 1280 wide and starts at -1280, so fraction 0 gives its left edge; half
    // of its height of 1024 is 512.
    auto [x, y] = tracker.convert_xy(0, 0.5);
    EXPECT_DOUBLE_EQ(x, -1280);
    EXPECT_DOUBLE_EQ(y, 512);

    tracker.change_monitor();
    auto [x2, y2] = tracker.convert_xy(0.5, 0);
    // 1920 plus half of the width of 1440.
    EXPECT_DOUBLE_EQ(x2, 2640);
    EXPECT_DOUBLE_EQ(y2, -200);
}

TEST_F(MonitorTrackerTest, OneMonitorStaysActiveAndNoMonitorFails) {
    set_monitors({{0, 0, 800, 600}});
    MonitorTracker tracker;
    tracker.change_monitor();
    EXPECT_EQ(tracker._current_monitor, 0);
    EXPECT_EQ(tracker.get_monitor_size(), (std::array<int, 2>{800, 600}));

    rec->monitors.clear();
    // With no monitor, construction itself fails.
    EXPECT_THROW(MonitorTracker(), RuntimeError);
}

}  // namespace
}  // namespace vexmoro
