/*
 * Checks pen strokes at two levels by comparing the injected frames, written as text, with the
 * expected ones. The lower level takes explicit points, pressures and an eraser choice, and keeps
 * a record of the last frame that later updates and lifts build on. The upper level takes no
 * points for its strokes: it reads the cursor, which move_cursor or the test has placed, and adds
 * its stored pressure and eraser state. A contact goes down, is updated and is lifted, in that
 * order.
 */
#include "gesture_event_handlers/desktop_pen.hpp"

#include "gesture_event_handlers/area_of_interest.hpp"
#include "gesture_event_handlers/monitor_tracker.hpp"
#include "gesture_event_handlers/pen_input.hpp"
#include "pointer_fixture.hpp"

namespace vexmoro {
namespace {

// DOWN and MOVE share the low bits 6, which UP lacks. A contact's first frame carries DOWN and its
// updates carry MOVE.
constexpr int32_t DOWN = 0x10006, MOVE = 0x20006, UP = 0x40000;

class PenTest : public testing::PointerTest {
protected:
    PenTest() { set_monitors({{0, 0, 1920, 1080}}); }
    // Injected pen frames as "flags@x,y p=pressure f=penFlags m=mask".
    std::vector<std::string> frames() const {
        std::vector<std::string> out;
        for (const auto& info : rec->pen_frames) {
            const auto& pen = info.DUMMYUNIONNAME.penInfo;
            out.push_back(std::to_string(pen.pointerInfo.pointerFlags) + "@" +
                          std::to_string(pen.pointerInfo.ptPixelLocation.x) + "," +
                          std::to_string(pen.pointerInfo.ptPixelLocation.y) + " p=" + std::to_string(pen.pressure) +
                          " f=" + std::to_string(pen.penFlags) + " m=" + std::to_string(pen.penMask));
        }
        return out;
    }
    // The mask is fixed at 1, so comparing with frames() also checks the mask of the injected
    // frames.
    static std::string fr(int32_t flags, int x, int y, unsigned p, unsigned f = 0) {
        return std::to_string(flags) + "@" + std::to_string(x) + "," + std::to_string(y) + " p=" + std::to_string(p) +
               " f=" + std::to_string(f) + " m=1";
    }
};

TEST_F(PenTest, ConstructionCreatesOneDeviceAndReportsIt) {
    ::testing::internal::CaptureStdout();
    Pen pen;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Initalised Pen Input\n");
    EXPECT_EQ(rec->pen_devices, (std::vector<std::vector<uint32_t>>{{3, 1, 1}}));
    EXPECT_EQ(pen.pointerTypeInfo.type, 3u);

    // Applies to the pen constructed next, whose frame then goes out with device 0.
    rec->pen_device_result = 0;  // no device: nothing is reported, the pen stays usable
    ::testing::internal::CaptureStdout();
    Pen without;
    without.update_pen_info({1, 2}, 3);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(rec->pen_frame_devices.back(), 0u);
}

TEST_F(PenTest, StrokesInjectOneFrameEachAndLiftWhereTheLastFrameWas) {
    Pen pen;
    ::testing::internal::CaptureStdout();
    pen.penup({7, 8});  // before anything else: up at the initial record
    pen.pendown({100, 200}, 0, false);
    EXPECT_EQ(pen.pen_info().pointerInfo.pointerFlags, MOVE);  // ready for updates, nothing injected
    pen.update_pen_info({110, 210}, 700);
    pen.penup({300, 300});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "released pen\nreleased pen\n");
    // The last lift was given (300, 300) but its frame stays at (110, 210) with pressure 700, both
    // taken from the update before it. The given point moves the cursor alone.
    EXPECT_EQ(frames(), (std::vector<std::string>{fr(UP, 950, 540, 1000), fr(DOWN, 100, 200, 0), fr(MOVE, 110, 210, 700),
                                                  fr(UP, 110, 210, 700)}));
    // Each lift shows the cursor at the given point and pauses.
    ASSERT_EQ(rec->inputs.size(), 2u);
    // Pixels are scaled to a range of 65536 and 1 is added. For y, 300 * 65536 / 1080 is cut to
    // 18204, which scales back to 299.99; with the 1 added it scales back to just over 300.
    EXPECT_EQ(rec->inputs[1].mi.dx, 300 * 65536 / 1920 + 1);
    EXPECT_EQ(rec->inputs[1].mi.dy, 300 * 65536 / 1080 + 1);
    EXPECT_EQ(rec->sleeps, (std::vector<double>{0.1, 0.1}));
}

TEST_F(PenTest, TapsReportTheResultAndKeepThePenDown) {
    Pen pen;
    ::testing::internal::CaptureStdout();
    pen.pentap({50, 60}, 800, true);
    // Makes the second tap's injection fail; the first has already gone through.
    rec->pen_results = {false};
    rec->last_error = "Access is denied.";
    pen.pentap({55, 60}, 800, false);
    pen.update_pen_info({56, 61}, 800);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Pen Down Succeeded!\nFailed with Error: Access is denied.\n");
    // The refused frame is recorded too, and the update after it is still a MOVE, so a failed tap
    // leaves the pen in the same state as a successful one.
    EXPECT_EQ(frames(), (std::vector<std::string>{fr(DOWN, 50, 60, 800, 4), fr(DOWN, 55, 60, 800, 0),
                                                  fr(MOVE, 56, 61, 800, 0)}));
    EXPECT_EQ(rec->inputs.size(), 2u);  // each tap shows the cursor, even the refused one
}

TEST_F(PenTest, AnErasingContactStaysErasingUntilTheNextDown) {
    Pen pen;
    pen.pendown({1, 1}, 10, true);
    pen.update_pen_info({2, 2}, 10);
    pen.penup({2, 2});
    pen.pendown({3, 3}, 10, false);
    std::vector<uint32_t> flags;
    for (const auto& info : rec->pen_frames) flags.push_back(info.DUMMYUNIONNAME.penInfo.penFlags);
    // Updates and lifts take no eraser argument: they repeat the 4 set by the first down, until
    // the second down replaces it with 0.
    EXPECT_EQ(flags, (std::vector<uint32_t>{4, 4, 4, 0}));
}

class DesktopPenTest : public PenTest {
protected:
    DesktopPenTest() {
        root.set_config("handlers/mouse/smoothing", 2);
        root.set_config("handlers/aoi/spacing_levels", Value::list({Value(0.75)}));
        root.set_config("handlers/aoi/screen_x_bound", 1.0);
        root.set_config("handlers/aoi/screen_y_bound", 1.0);
    }
    std::unique_ptr<DesktopPenInput> make() {
        tracker = std::make_unique<MonitorTracker>();
        // The area of interest is given the tracker's pointer, so the tracker is created first
        // and, being declared first, is destroyed last.
        aoi = std::make_unique<AreaOfInterest>(&view(), tracker.get(), context, 0);
        return std::make_unique<DesktopPenInput>(aoi.get());
    }
    std::unique_ptr<MonitorTracker> tracker;
    std::unique_ptr<AreaOfInterest> aoi;
};

TEST_F(DesktopPenTest, StrokesFollowTheCursorWithTheStoredPressureAndEraser) {
    auto pen = make();
    pen->move_cursor(0.5, 0.5);
    pen->move_cursor(1.0, 0.875);  // smoothed over two: (1440, 810)
    EXPECT_TRUE(rec->pen_frames.empty());
    EXPECT_EQ(rec->cursor, (platform::Point{1440, 810}));
    pen->press();
    pen->eraser_activate();  // takes effect with the next contact
    pen->update_pressure(800);
    // Moves the cursor behind the pen's back, which shows that update_pen reads the position
    // afresh instead of reusing the one from move_cursor.
    rec->cursor = {1450, 815};
    pen->update_pen();
    pen->update_pen();  // no move in between: same place
    rec->cursor = {0, 0};
    pen->release();
    pen->press();
    pen->eraser_deactivate();
    pen->tap();
    // The first contact uses the initial pressure of 500 and keeps eraser flag 0 although the
    // eraser was activated during it. The lift ignores the cursor at (0, 0) and stays at (1450,
    // 815). The next press picks up the new position, the 800 and the flag 4.
    EXPECT_EQ(frames(), (std::vector<std::string>{
                            fr(DOWN, 1440, 810, 500), fr(MOVE, 1450, 815, 800), fr(MOVE, 1450, 815, 800),
                            fr(UP, 1450, 815, 800), fr(DOWN, 0, 0, 800, 4), fr(DOWN, 0, 0, 800, 0)}));
}

}  // namespace
}  // namespace vexmoro
