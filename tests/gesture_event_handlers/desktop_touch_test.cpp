/*
 * Checks the touch frames, cursor inputs and messages produced by the touch injector and by the
 * gesture handler built on it. Platform calls land in a recorder, rec, and the tests compare the
 * recorded frames with expected ones written as text. The first tests call Touch directly with
 * pixel points. The later ones go through DesktopTouch, which takes camera fractions and needs a
 * move_cursor call before a press can touch anything. Contact state carries over between calls, so
 * the order of calls decides whether a finger goes down, moves or lifts.
 */
#include "gesture_event_handlers/desktop_touch.hpp"

#include "gesture_event_handlers/area_of_interest.hpp"
#include "gesture_event_handlers/monitor_tracker.hpp"
#include "pointer_fixture.hpp"

namespace vexmoro {
namespace {

using platform::POINTER_TOUCH_INFO;
// Win32 pointer flags in decimal, the form frame_text prints. 65542 is 0x10006, the down bit with
// in-range and in-contact; 131078 is 0x20006, the update bit with the same two; 262144 is 0x40000,
// the up bit alone, so a lifted contact is neither in range nor in contact.
constexpr int32_t DOWN = 65542, MOVE = 131078, UP = 262144;

// An injected frame as "id:flags@x,y" per contact.
std::string frame_text(const std::vector<POINTER_TOUCH_INFO>& frame) {
    std::string out;
    for (const auto& c : frame) {
        // The separator goes before each contact but the first, so a single contact has no stray
        // space and an empty frame gives an empty string.
        if (!out.empty()) out += " ";
        out += std::to_string(c.pointerInfo.pointerId) + ":" + std::to_string(c.pointerInfo.pointerFlags) + "@" +
               std::to_string(c.pointerInfo.ptPixelLocation.x) + "," + std::to_string(c.pointerInfo.ptPixelLocation.y);
    }
    return out;
}

class TouchTest : public testing::PointerTest {
protected:
    TouchTest() {
        set_monitors({{0, 0, 1920, 1080}});
        // Lifting after a failed frame is off by default here; the test that needs it turns it on
        // before it builds Touch.
        root.set_config("general/touchup_on_fail", false);
    }
    std::vector<std::string> frames() const {
        std::vector<std::string> out;
        for (const auto& f : rec->touch_frames) out.push_back(frame_text(f));
        return out;
    }
    // Must give exactly the text frame_text gives for one contact, or the comparisons fail. Frames
    // with several contacts are joined by the tests with one space.
    std::string f(int id, int32_t flags, int x, int y) {
        return std::to_string(id) + ":" + std::to_string(flags) + "@" + std::to_string(x) + "," + std::to_string(y);
    }
};

TEST_F(TouchTest, ConstructionPreparesThreeContactsAndInitialisesInjection) {
    ::testing::internal::CaptureStdout();
    Touch touch(5);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Initialized Touch Injection\n");
    // Injection is initialised once, for at most three contacts, which matches the three prepared
    // below; the second number is the feedback mode.
    EXPECT_EQ(rec->touch_initialisations, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 1}}));
    for (int i = 0; i < 3; ++i) {
        const auto& c = touch.contacts[static_cast<std::size_t>(i)];
        EXPECT_EQ(c.pointerInfo.pointerType, 2u);
        EXPECT_EQ(c.pointerInfo.pointerId, static_cast<uint32_t>(i));
        EXPECT_EQ(c.pointerInfo.ptPixelLocation, (platform::POINT{950, 540}));
        // The rectangle is the start point plus and minus the radius of 5: 950 - 5 = 945 and 540 +
        // 5 = 545.
        EXPECT_EQ(c.rcContact, (platform::RECT{945, 535, 955, 545}));
        EXPECT_EQ(c.pointerInfo.pointerFlags, 0);
        EXPECT_EQ(c.touchMask, 7);
        EXPECT_EQ(c.orientation, 90u);
        EXPECT_EQ(c.pressure, 32000u);
    }
    // When initialisation is refused, the constructor does not throw; the success line is simply
    // absent.
    rec->touch_initialise_result = false;
    ::testing::internal::CaptureStdout();
    Touch refused(5);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(TouchTest, OneFingerGoesDownMovesAndLifts) {
    Touch touch(5);
    // The first frame puts the finger down. The later update with true moves it, because contact 0
    // is already touching.
    touch.update({{100, 200}}, false);
    ASSERT_EQ(rec->touch_frames.size(), 1u);
    EXPECT_EQ(rec->touch_frames[0][0].rcContact, (platform::RECT{95, 195, 105, 205}));
    touch.update({{110, 205}}, true);
    // The point given here places the cursor only. The lift itself is injected where the finger
    // last was, at 110,205.
    touch.touchup(TouchPoint{960, 0});
    EXPECT_EQ(frames(), (std::vector<std::string>{f(0, DOWN, 100, 200), f(0, MOVE, 110, 205), f(0, UP, 110, 205)}));
    // The cursor is shown again at the point: x * 65536 div width + 1.
    ASSERT_EQ(rec->inputs.size(), 1u);
    // 960 * 65536 / 1920 is 32768, plus 1 gives 32769. The y of 0 gives 0 + 1 = 1.
    EXPECT_EQ(rec->inputs[0].mi.dx, 32769);
    EXPECT_EQ(rec->inputs[0].mi.dy, 1);
    // The flags are absolute coordinates (0x8000) and move (0x0001), so no mouse button is
    // involved.
    EXPECT_EQ(rec->inputs[0].mi.dwFlags, 0x8001u);
    EXPECT_EQ(rec->sleeps, (std::vector<double>{0.1}));
}

TEST_F(TouchTest, SeveralFingersReplaceOneAndEveryFingerThatGoesUpIsLifted) {
    Touch touch(5);
    touch.update({{100, 200}}, false);
    // This one call injects two frames. Without the lift in between, contact 0 would carry on from
    // the one-finger gesture into the new one.
    touch.update({{100, 200}, {300, 200}}, true);  // the single finger ends, then two go down
    touch.update({{105, 200}, {295, 200}}, true);
    // Contact 0 keeps moving without a new down, and contact 1 is lifted at its last place,
    // 295,200, since there is no new point for it.
    touch.update({{110, 200}}, true);              // the second finger left: it is lifted
    // Going from one finger to three again lifts the single finger first, at 110,200, then puts
    // three down together.
    touch.update({{120, 200}, {280, 200}, {500, 200}}, true);
    touch.touchup(TouchPoint{400, 300});           // lifts the three that touch
    EXPECT_EQ(frames(), (std::vector<std::string>{
                            f(0, DOWN, 100, 200),
                            f(0, UP, 100, 200),
                            f(0, DOWN, 100, 200) + " " + f(1, DOWN, 300, 200),
                            f(0, MOVE, 105, 200) + " " + f(1, MOVE, 295, 200),
                            f(0, MOVE, 110, 200) + " " + f(1, UP, 295, 200),
                            f(0, UP, 110, 200),
                            f(0, DOWN, 120, 200) + " " + f(1, DOWN, 280, 200) + " " + f(2, DOWN, 500, 200),
                            f(0, UP, 120, 200) + " " + f(1, UP, 280, 200) + " " + f(2, UP, 500, 200),
                        }));
    // The cursor is shown by a mouse input, not by setting its position.
    EXPECT_TRUE(rec->cursor_sets.empty());
    EXPECT_EQ(rec->inputs.size(), 1u);  // only the final lift shows the cursor
}

TEST_F(TouchTest, LiftingTouchesOnlyContactsThatAreDownAndResetsTheState) {
    Touch touch(5);
    // First call with two points: nothing touches yet, so nothing is lifted first.
    touch.update({{100, 200}, {300, 200}}, true);
    // Both flags must be cleared with the lift. If they stayed set, the next two-finger update
    // would send moves for contacts that are already up.
    touch.touchup(TouchPoint{10, 10});
    EXPECT_FALSE(touch.multitouch_activated);
    EXPECT_FALSE(touch.multiple_flags_updated);
    // After the lift the fingers go down again instead of moving lifted contacts.
    touch.update({{150, 200}, {250, 200}}, true);
    touch.touchup(TouchPoint{10, 10});
    touch.touchup(TouchPoint{10, 10});  // nothing touches: no injection, the cursor still shows
    EXPECT_EQ(frames(), (std::vector<std::string>{
                            f(0, DOWN, 100, 200) + " " + f(1, DOWN, 300, 200),
                            f(0, UP, 100, 200) + " " + f(1, UP, 300, 200),
                            f(0, DOWN, 150, 200) + " " + f(1, DOWN, 250, 200),
                            f(0, UP, 150, 200) + " " + f(1, UP, 250, 200),
                        }));
    // One cursor input per touchup call, counting the one that had nothing to lift.
    EXPECT_EQ(rec->inputs.size(), 3u);
    // A one-finger move after a lift puts the finger down.
    touch.update({{50, 50}}, true);
    EXPECT_EQ(frames().back(), f(0, DOWN, 50, 50));
}

TEST_F(TouchTest, SingleTapGoesDownAndUpThenShowsTheCursor) {
    Touch touch(5);
    // Down and up are injected at the same point within one call, so no contact is left touching
    // afterwards.
    touch.singletap({50, 60});
    EXPECT_EQ(frames(), (std::vector<std::string>{f(0, DOWN, 50, 60), f(0, UP, 50, 60)}));
    EXPECT_EQ(rec->journal.back(), "sleep 0.1");
    ASSERT_EQ(rec->inputs.size(), 1u);
    // The division truncates: 50 * 65536 / 1920 is 1706, plus 1 gives 1707.
    EXPECT_EQ(rec->inputs[0].mi.dx, 50 * 65536 / 1920 + 1);
}

TEST_F(TouchTest, RefusedInjectionsAreReported) {
    rec->last_error = "The parameter is incorrect.";
    Touch touch(5);
    // Refusal starts after construction, so the initialisation succeeds and only injections fail.
    rec->touch_default_result = false;
    ::testing::internal::CaptureStdout();
    touch.singletap({50, 60});
    touch.update({{10, 10}}, false);  // not looked at with touchup_on_fail false
    touch.touchup(TouchPoint{1, 1});
    // Four injections are refused but three lines appear: two from the tap, whose first line has a
    // leading space, and one from the lift. The lift still injects although the down before it was
    // refused.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              " Failed with Error: The parameter is incorrect.\n"
              "Failed with Error: The parameter is incorrect.\n"
              "Failed with Error: The parameter is incorrect.\n");
}

TEST_F(TouchTest, AFailedFrameLiftsEverythingWhenConfigured) {
    root.set_config("general/touchup_on_fail", true);
    Touch touch(5);
    touch.update({{100, 200}}, false);
    // One refused result is queued, for the move frame. The lift that follows uses the contact's
    // new place, 110,200, and shows the cursor there as well.
    rec->touch_results = {false};
    touch.update({{110, 200}}, true);
    EXPECT_EQ(frames(), (std::vector<std::string>{f(0, DOWN, 100, 200), f(0, MOVE, 110, 200), f(0, UP, 110, 200)}));
    ASSERT_EQ(rec->inputs.size(), 1u);
    EXPECT_EQ(rec->inputs[0].mi.dx, 110 * 65536 / 1920 + 1);
}

TEST_F(TouchTest, AJiggleThatFailsIsReportedAndSwallowed) {
    Touch touch(5);
    // A screen width of 0 makes the cursor calculation x * 65536 div width fail. The tap must
    // still return normally, with the error printed.
    rec->metric_overrides[platform::SM_CXSCREEN] = 0;
    ::testing::internal::CaptureStdout();
    touch.singletap({5, 5});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Error when trying to perform pydirectinput action:  integer division or modulo by zero\n");
}

// Puts DesktopTouch on top of a real monitor tracker and area of interest. Settings and monitors
// that a test wants changed are set before it calls make().
class DesktopTouchTest : public TouchTest {
protected:
    DesktopTouchTest() {
        root.set_config("handlers/touch/radius", 5);
        // A smoothing of 1 makes the cursor follow each point at once, so one move_cursor call is
        // enough to place it.
        root.set_config("handlers/touch/smoothing", 1);
        root.set_config("handlers/aoi/spacing_levels", Value::list({Value(0.75)}));
        root.set_config("handlers/aoi/screen_x_bound", 1.0);
        root.set_config("handlers/aoi/screen_y_bound", 1.0);
    }
    // Each object gets a raw pointer to the one built before it, so the order matters. The fixture
    // owns tracker and area, which therefore outlive the handler a test holds.
    std::unique_ptr<DesktopTouch> make() {
        tracker = std::make_unique<MonitorTracker>();
        aoi = std::make_unique<AreaOfInterest>(&view(), tracker.get(), context, 0);
        return std::make_unique<DesktopTouch>(aoi.get());
    }
    // Camera fractions that land on desktop pixel (x, y) with the area of interest above (the
    // area spans the whole frame width and three quarters of its height).
    std::pair<double, double> cam_for(double x, double y) const {
        // Inverts the mapping of the handler. For (500.5, 300.5) on 1920 x 1080, fx is about
        // 0.2607 and fy about 0.2782; fy is then scaled around the middle, (0.2782 - 0.5) * 0.75 +
        // 0.5, about 0.3337.
        const auto& w = rec->monitors[0].work;
        double fx = (x - w.left) / w.width(), fy = (y - w.top) / w.height();
        return {fx, (fy - 0.5) * 0.75 + 0.5};
    }
    std::unique_ptr<MonitorTracker> tracker;
    std::unique_ptr<AreaOfInterest> aoi;
};

TEST_F(DesktopTouchTest, NothingIsTouchedBeforeTheFirstCursorMove) {
    auto touch = make();
    // With no cursor point yet, both calls return without a frame, even though the swipe is given
    // a text among its arguments.
    touch->press(std::nullopt);
    touch->triple_swipe({Value(1), Value("x")});
    EXPECT_TRUE(rec->touch_frames.empty());
}

TEST_F(DesktopTouchTest, DragsFromTheTruncatedSmoothedCursorPoint) {
    auto touch = make();
    auto [cx, cy] = cam_for(100.9, 200.2);
    touch->move_cursor(cx, cy);
    // 100.9 becomes 100, where rounding would give 101.
    EXPECT_EQ(rec->cursor, (platform::Point{100, 200}));
    EXPECT_TRUE(rec->touch_frames.empty());  // moving the cursor touches nothing
    touch->tap();
    touch->press(std::nullopt);
    touch->release();
    EXPECT_EQ(frames(), (std::vector<std::string>{f(0, DOWN, 100, 200), f(0, MOVE, 100, 200), f(0, UP, 100, 200)}));
}

TEST_F(DesktopTouchTest, NegativeDesktopCoordinatesTruncateTowardZero) {
    set_monitors({{-1920, 0, 0, 1080}});
    auto touch = make();
    auto [cx, cy] = cam_for(-10.7, 100.5);
    touch->move_cursor(cx, cy);
    // -10.7 becomes -10; rounding down would give -11. The contact frames must use the same pixel
    // as the cursor.
    EXPECT_EQ(rec->cursor, (platform::Point{-10, 100}));
    touch->tap();
    touch->press(std::nullopt);
    EXPECT_EQ(frames(), (std::vector<std::string>{f(0, DOWN, -10, 100), f(0, MOVE, -10, 100)}));
}

TEST_F(DesktopTouchTest, TheOffHandAddsASecondFingerAndTripleSwipeARow) {
    root.set_config("handlers/touch/smoothing", 2);
    auto touch = make();
    auto [cx, cy] = cam_for(500.5, 300.5);  // halves keep rounding noise off whole pixels
    touch->move_cursor(cx, cy);
    touch->tap();
    auto [ox1, oy1] = cam_for(800.5, 300.5);
    auto [ox2, oy2] = cam_for(900.5, 400.5);
    // The tap left one finger down, so the first press with an off hand injects two frames: that
    // finger up, then both down.
    touch->press(FramePoint{ox1, oy1});
    // With a smoothing of 2 the off hand is the mean of its two points: (800.5 + 900.5) / 2 =
    // 850.5, truncated to 850, and likewise 350 for y.
    touch->press(FramePoint{ox2, oy2});  // the off hand is smoothed on its own
    touch->press(std::nullopt);                  // off hand gone: the second finger lifts
    touch->release();
    // Repeating the same point keeps the smoothed cursor at 500.5, 300.5, so the swipe is centred
    // on pixel 500,300.
    touch->move_cursor(cx, cy);
    // A value of 0.5 puts the outer fingers 50 pixels to either side of the cursor, at 550 and
    // 450, in the same row.
    touch->triple_swipe({Value(0.5)});
    EXPECT_EQ(frames(), (std::vector<std::string>{
                            f(0, DOWN, 500, 300),
                            f(0, UP, 500, 300),
                            f(0, DOWN, 500, 300) + " " + f(1, DOWN, 800, 300),
                            f(0, MOVE, 500, 300) + " " + f(1, MOVE, 850, 350),
                            f(0, MOVE, 500, 300) + " " + f(1, UP, 850, 350),
                            f(0, UP, 500, 300),
                            f(0, DOWN, 500, 300) + " " + f(1, DOWN, 550, 300) + " " + f(2, DOWN, 450, 300),
                        }));
}

}  // namespace
}  // namespace vexmoro
