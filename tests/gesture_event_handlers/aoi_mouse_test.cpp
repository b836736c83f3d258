/*
 * Feeds camera positions to AOIMouse and checks what the recording back end receives: absolute
 * cursor placements in the pointing mode, relative moves in the fps modes. The fixture builds a
 * monitor tracker, an area of interest on top of it and then the mouse, as each one takes a
 * pointer to the one before. The mode travels through the shared run context, so publishing
 * another one changes the path of the next move. Recorded calls add up in one recorder, which the
 * tests clear where they need to see a single move.
 */
#include "gesture_event_handlers/area_of_interest.hpp"
#include "gesture_event_handlers/desktop_mouse.hpp"
#include "gesture_event_handlers/monitor_tracker.hpp"
#include "pointer_fixture.hpp"

namespace vexmoro {
namespace {

// Holds the tracker and the area as members because the mouse is given raw pointers, so both must
// outlive it. One monitor at the origin keeps the expected positions free of offsets.
class AOIMouseTest : public testing::PointerTest {
protected:
    AOIMouseTest() {
        set_monitors({{0, 0, 1920, 1080}});
        // A height of 0.75 on a 16:9 monitor and a 4:3 frame gives a width of 0.75 * (16/9) /
        // (4/3) = 1, so the area spans the full frame width.
        root.set_config("handlers/aoi/spacing_levels", Value::list({Value(0.75)}));
        root.set_config("handlers/aoi/screen_x_bound", 1.0);
        root.set_config("handlers/aoi/screen_y_bound", 1.0);
        root.set_config("handlers/mouse/smoothing", 2);
        root.set_config("handlers/zoom/smoothing", 1);
        root.set_config("handlers/zoom/speed", 1);
        root.set_config("handlers/scroll/speed", 1);
    }
    // Each call replaces the tracker and the area, so a mouse from an earlier call must be gone by
    // then. The loops see to this by keeping the mouse local to one pass.
    std::unique_ptr<AOIMouse> make(const std::string& mode) {
        context.publish_mode(mode);
        tracker = std::make_unique<MonitorTracker>();
        aoi = std::make_unique<AreaOfInterest>(&view(), tracker.get(), context, 0);
        return std::make_unique<AOIMouse>(aoi.get(), context);
    }
    std::unique_ptr<MonitorTracker> tracker;
    std::unique_ptr<AreaOfInterest> aoi;
};

TEST_F(AOIMouseTest, PointingModesPlaceTheSmoothedCursorAndSendNoMotion) {
    auto mouse = make("nose_pointer");
    mouse->move_cursor(0.5, 0.5);
    mouse->move_cursor(0.5 + 0.5, 0.5 + 0.375);  // right and lower edge of the area
    // With smoothing over two positions, the second placement is the mean of the centre and the
    // corner: (960 + 1920) / 2 = 1440 and (540 + 1080) / 2 = 810.
    EXPECT_EQ(rec->cursor_sets, (std::vector<platform::Point>{{960, 540}, {1440, 810}}));
    EXPECT_TRUE(rec->inputs.empty());
}

TEST_F(AOIMouseTest, ShooterModesSteerByZones) {
    struct Case {
        const char* mode;
        double cam_x, cam_y;
        std::vector<std::string> steering;  // the moves before the aim move
    };
    // Positions count as 640 x 480 pixels. The height 0.25 is row 120, between the limits 90 and
    // 160, so it adds no vertical move and the left and right cases show horizontal steering
    // alone. A mode naming both sides sends the horizontal move twice.
    const Case cases[] = {
        {"fps", 0.9, 0.25, {}},                                // neither "left" nor "right": vertical only
        {"fps", 0.9, 0.5, {"move 0 35"}},
        {"fps", 0.9, 0.1, {"move 0 -7"}},
        {"fps", 0.9, 160.0 / 480, {}},                         // zone limits are strict
        {"fps", 0.9, 90.0 / 480, {}},
        {"fps_left", 0.5, 0.25, {"move 35 0"}},
        {"fps_left", 0.1, 0.25, {"move -7 0"}},
        {"fps_left", 0.0, 0.25, {"move 0 0"}},
        {"fps_left", 250.0 / 640, 0.25, {}},
        {"fps_right", 0.9, 0.25, {"move 63 0"}},
        {"fps_right", 0.5, 0.25, {"move -35 0"}},
        {"fps_right", 0.7, 0.25, {}},
        {"fps_left_right", 0.9, 0.5, {"move 63 0", "move 63 0", "move 0 35"}},
    };
    for (const auto& c : cases) {
        auto mouse = make(c.mode);
        // The recorder is shared by all cases, so moves of the case before must go first.
        rec->clear();
        mouse->move_cursor(c.cam_x, c.cam_y);
        auto sent = inputs();
        ASSERT_EQ(sent.size(), c.steering.size() + 1) << c.mode << " " << c.cam_x << " " << c.cam_y;
        sent.pop_back();  // the aim move is always sent last
        EXPECT_EQ(sent, c.steering) << c.mode << " " << c.cam_x << " " << c.cam_y;
        EXPECT_TRUE(rec->cursor_sets.empty());
    }
}

TEST_F(AOIMouseTest, AimMovesRampUpToTheConvertedPosition) {
    auto mouse = make("fps_left");
    // (0.25, 0.25) converts to (320 / 640 * 1920, 240 / 480 * 1080) = (960, 540).
    std::vector<std::string> aims;
    for (int i = 0; i < 6; ++i) {
        rec->clear();
        mouse->move_cursor(0.25, 0.25);
        aims.push_back(inputs().back());
    }
    // Five equal steps cover the distance, 960 / 5 = 192 and 540 / 5 = 108. The sixth call finds
    // the target reached and still sends a move, of zero.
    EXPECT_EQ(aims, (std::vector<std::string>{"move 192 108", "move 192 108", "move 192 108", "move 192 108",
                                              "move 192 108", "move 0 0"}));
    EXPECT_EQ(mouse->_cursor_xy, (std::vector<int64_t>{960, 540}));
}

// The mouse lives as long as the dispatcher, across mode changes: it steers by the mode current at
// each move, and the mode file plays no part.
TEST_F(AOIMouseTest, ThePathFollowsTheCurrentMode) {
    auto mouse = make("nose_pointer");
    // Writes the mode to its file without publishing it, so the next move must still place the
    // cursor.
    root.set("mode_controller.json", "current_mode", Value("fps_left"));
    mouse->move_cursor(0.5, 0.5);
    EXPECT_TRUE(rec->inputs.empty());
    EXPECT_EQ(rec->cursor_sets.size(), 1u);

    context.publish_mode("fps_left");
    // Column 320 steers by +35 with the left hand and -35 with the right, so one position tells
    // the two apart. Row 120 causes no vertical move.
    mouse->move_cursor(0.5, 0.25);
    EXPECT_EQ(inputs().front(), "move 35 0") << "steered with the left hand";
    EXPECT_EQ(rec->cursor_sets.size(), 1u);
    rec->clear();
    context.publish_mode("fps_right");
    mouse->move_cursor(0.5, 0.25);
    EXPECT_EQ(inputs().front(), "move -35 0") << "steered with the right hand";

    context.publish_mode("nose_pointer");
    rec->clear();
    mouse->move_cursor(0.5, 0.5);
    EXPECT_TRUE(rec->inputs.empty());
    EXPECT_EQ(rec->cursor_sets.size(), 1u);
}

}  // namespace
}  // namespace vexmoro
