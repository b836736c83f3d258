/*
 * Checks how a camera position becomes a screen position, through the configured area for pointing
 * and through a separate conversion for the fps modes. AreaOfInterest takes its height from a list
 * of spacing levels, derives the width from the aspect ratios of monitor and frame, and hands the
 * rectangle to an overlay in the view. The active monitor comes from the tracker, which therefore
 * has to exist first. Expected numbers assume a 640 x 480 frame.
 */
#include "gesture_event_handlers/area_of_interest.hpp"

#include "gesture_event_handlers/monitor_tracker.hpp"
#include "common/named_args.hpp"
#include "pointer_fixture.hpp"

namespace vexmoro {
namespace {

// Keeps the tracker as a member because the area holds a pointer to it. The levels are
// deliberately unsorted, so a level works as an index into the list and not as a rank by size.
class AreaOfInterestTest : public testing::PointerTest {
protected:
    AreaOfInterestTest() {
        set_monitors({{0, 0, 1920, 1080}});
        root.set_config("handlers/aoi/spacing_levels", Value::list({Value(0.5), Value(0.25), Value(0.75)}));
        root.set_config("handlers/aoi/screen_x_bound", 1.0);
        root.set_config("handlers/aoi/screen_y_bound", 1.0);
    }
    std::unique_ptr<AreaOfInterest> make(const std::string& mode = "nose_pointer") {
        context.publish_mode(mode);
        tracker = std::make_unique<MonitorTracker>();
        return std::make_unique<AreaOfInterest>(&view(), tracker.get(), context, 0);
    }
    std::unique_ptr<MonitorTracker> tracker;
};

TEST_F(AreaOfInterestTest, MapsTheAreaOntoTheActiveMonitorWithItsAspectRatio) {
    auto aoi = make();
    // Height 0.5 of the frame; width 0.5 * (16/9) / (4/3) = 2/3 of it.
    EXPECT_DOUBLE_EQ(aoi->_current_width_spacing, 2.0 / 3.0);
    struct Case {
        double cx, cy, x, y;
    };
    // The area runs from 1/6 to 5/6 across and from 0.25 to 0.75 down. A position is taken
    // relative to it: 0.5 gives (1/2 - 1/6) / (2/3) = 0.5, hence 960.
    const Case cases[] = {
        {0.5, 0.5, 960, 540},             // centre to centre
        {0.5 - 1.0 / 3.0, 0.25, 0, 0},    // the area's corner to the monitor's corner
        {0.5 + 1.0 / 3.0, 0.75, 1920, 1080},
        {0.0, 0.0, 0, 0},                 // outside the area: clamped to the edge
        {1.0, 1.0, 1920, 1080},
    };
    for (const auto& c : cases) {
        auto [x, y] = aoi->convert_xy(c.cx, c.cy);
        EXPECT_NEAR(x, c.x, 1e-9) << c.cx;
        EXPECT_NEAR(y, c.y, 1e-9) << c.cy;
    }
    // The overlay shows the area centred in the frame.
    auto* overlay = element<AreaOfInterestElement>("area_of_interest_element");
    ASSERT_TRUE(overlay && overlay->_aoi_start && overlay->_aoi_end);
    // Corners are cut to whole pixels: 640 / 6 = 106.67 becomes 106 and 640 * 5 / 6 = 533.33
    // becomes 533.
    EXPECT_EQ(*overlay->_aoi_start, cv::Point(106, 120));
    EXPECT_EQ(*overlay->_aoi_end, cv::Point(533, 360));
}

TEST_F(AreaOfInterestTest, BoundsBelowOneCutTheMonitorFraction) {
    root.set_config("handlers/aoi/screen_x_bound", 0.9);
    root.set_config("handlers/aoi/screen_y_bound", 0.8);
    auto aoi = make();
    auto [x, y] = aoi->convert_xy(1.0, 1.0);
    // The position is first limited to the edge of the area and then multiplied by the bound, so
    // the farthest reachable point is (1728, 864).
    EXPECT_DOUBLE_EQ(x, 0.9 * 1920);
    EXPECT_DOUBLE_EQ(y, 0.8 * 1080);
}

TEST_F(AreaOfInterestTest, InvalidLevelsAreRefusedAndHidingKeepsTheMapping) {
    auto aoi = make();
    aoi->update_spacing_level(2);
    EXPECT_DOUBLE_EQ(aoi->_current_height_spacing, 0.75);
    // The numbers just outside the valid range 0 to 2; -1 does not count from the end of the list.
    for (int level : {3, -1}) {
        try {
            aoi->update_spacing_level(level);
            ADD_FAILURE() << "level " << level << " accepted";
        } catch (const ValuesRuntimeError& e) {
            EXPECT_EQ(e.values(), (std::vector<Value>{Value("Attempt to set AOI to an invalid spacing level: "),
                                                      Value(level), Value(". Available levels are 0 - "),
                                                      Value(2)}));
        }
    }
    // A refused level must leave the one in use untouched.
    EXPECT_DOUBLE_EQ(aoi->_current_height_spacing, 0.75);

    // An empty level hides the overlay but changes no spacing, so pointing goes on as before.
    aoi->update_spacing_level(std::nullopt);
    auto* overlay = element<AreaOfInterestElement>("area_of_interest_element");
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->_aoi_start);
    auto [x, y] = aoi->convert_xy(0.5, 0.5 + 0.375 / 2);
    EXPECT_DOUBLE_EQ(x, 960);
    EXPECT_DOUBLE_EQ(y, 810);  // still mapped at level 2: a quarter of the height below the centre

    // A level out of range at construction fails it.
    tracker = std::make_unique<MonitorTracker>();
    EXPECT_THROW(AreaOfInterest(&view(), tracker.get(), context, 3), ValuesRuntimeError);
}

TEST_F(AreaOfInterestTest, WidthKeepsTheOldMonitorsRatioUntilTheNextLevelChange) {
    // Monitors are given as left, top, right, bottom: the second is 1280 x 1024, a ratio of 1.25.
    set_monitors({{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}});
    auto aoi = make();
    tracker->change_monitor();
    EXPECT_DOUBLE_EQ(aoi->_current_width_spacing, 2.0 / 3.0);
    auto [x, y] = aoi->convert_xy(0.5, 0.5);
    // The conversion already uses the new monitor, its left edge plus half its width, while the
    // area's width still comes from the old one.
    EXPECT_DOUBLE_EQ(x, 1920 + 640);
    EXPECT_DOUBLE_EQ(y, 512);
    aoi->update_spacing_level(0);
    // Setting the level again recomputes the width even though the level is the same: 0.5 * 1.25 /
    // (4/3) = 0.46875.
    EXPECT_DOUBLE_EQ(aoi->_current_width_spacing, 0.5 * 1.25 / (4.0 / 3.0));
}

TEST_F(AreaOfInterestTest, ShooterConversionUsesAQuarterOfTheFrame) {
    struct Case {
        const char* mode;
        double cx, cy, x, y;
    };
    // One 1920 x 1080 monitor: the result is (xNew / 640 * 1920, yNew / 480 * 1080).
    const Case cases[] = {
        {"fps_left", 160.0 / 640, 120.0 / 480, 320.0 / 640 * 1920, 240.0 / 480 * 1080},
        {"fps_right", 480.0 / 640, 0.75, 320.0 / 640 * 1920, 1080},
        {"fps_right", 100.0 / 640, 0.0, 0, 0},
        {"fps", 1.0, 0.5, 1920, 1080},
    };
    for (const auto& c : cases) {
        auto aoi = make(c.mode);
        auto [x, y] = aoi->convert_xy_fps(c.cx, c.cy);
        EXPECT_NEAR(x, c.x, 1e-9) << c.mode << " " << c.cx;
        EXPECT_NEAR(y, c.y, 1e-9) << c.mode << " " << c.cy;
    }
    // With a second monitor the virtual screen is wider than the primary one: shifted by the difference.
    set_monitors({{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}});
    auto aoi = make("fps_left");
    auto [x, y] = aoi->convert_xy_fps(0.5, 0.5);
    // Column 320 doubles to 640, and the shift of 1280 is taken off after the limiting, so the
    // result is negative: -640 / 640 * 3200 = -3200.
    EXPECT_DOUBLE_EQ(x, (640.0 - (3200 - 1920)) / 640 * 3200);
    EXPECT_DOUBLE_EQ(y, 480.0 / 480 * 1080);
}

}  // namespace
}  // namespace vexmoro
