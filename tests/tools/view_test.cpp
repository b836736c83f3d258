/*
 * Runs View against a fake window instead of a real one. A shared log feeds it keys and the
 * window's visibility, and records the frames shown, the topmost calls and the closings, which the
 * tests then compare with what update_display returned and drew. Time comes from a replaceable
 * clock, so frame rates and notice intervals are tested without waiting. Settings have to be in
 * the data root before a View is built. The last test builds a camera and a view from the shipped
 * settings alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "camera_sources.hpp"
#include "fake_window.hpp"
#include "support/data_root.hpp"
#include "tools/display_elements/status_labels.hpp"
#include "tools/view.hpp"

namespace vexmoro {
namespace {

using testing::FakeWindow;
using testing::FakeWindowLog;
using testing::ScopedDataRoot;

// The log is held by the fixture as well as by each FakeWindow, so a test can steer and inspect a
// window that its View owns. Two views made in one test share that log, and its counts then cover
// both.
class ViewTest : public ::testing::Test {
protected:
    // Fixed values, so that the tests do not depend on the shipped ones. The frame rate is off
    // here; the test that needs it turns it on before it makes its view.
    void SetUp() override {
        root.set_config("general/camera/camera_w", 640);
        root.set_config("general/camera/camera_h", 480);
        root.set_config("general/view/window_name", "Preview");
        root.set_config("general/view/show_fps", false);
        root.set_config("general/view/low_light_indicator_on", true);
        root.set_config("general/view/brightness_threshold", 30);
    }

    std::unique_ptr<View> make_view(bool head_screen_top = true, bool hidden = false) {
        return std::make_unique<View>(head_screen_top, hidden, std::make_unique<FakeWindow>(log));
    }

    // A new picture on each call. Tests rely on that: update_display draws into the frame it is
    // given, and a fresh one serves as the untouched original.
    cv::Mat frame() const { return cv::Mat(480, 640, CV_8UC3, cv::Scalar(90, 120, 150)); }

    ScopedDataRoot root;
    std::shared_ptr<FakeWindowLog> log = std::make_shared<FakeWindowLog>();
};

TEST_F(ViewTest, ShowsTheFrameWithItsOverlaysAndReturnsTheKey) {
    auto view = make_view();
    // Height comes first, as in a matrix's rows and columns, whereas the settings name the width
    // first.
    EXPECT_EQ(view->get_frame_size(), std::make_pair(480, 640));
    view->update_display_element("active_mode_name", {{"name", "Nose mouse"}});
    cv::Mat f = frame();
    // A single key is waiting: the first update takes it and the second finds none.
    log->keys = {'.'};
    auto key = view->update_display(f);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, '.');
    ASSERT_EQ(log->shown.size(), 1u);
    EXPECT_EQ(log->last_name, "Preview");
    EXPECT_EQ(cv::norm(log->shown[0], f, cv::NORM_INF), 0) << "the window shows the finished frame";
    EXPECT_GT(cv::norm(f, frame(), cv::NORM_INF), 0) << "the caller's frame carries the overlays";
    EXPECT_EQ(log->topmost_calls, 1);

    // With no key pressed a visible view returns -1; an empty optional is kept for a hidden one.
    EXPECT_EQ(view->update_display(f), std::optional<int>(-1));
    EXPECT_EQ(log->topmost_calls, 2) << "kept on top after every shown frame";
    EXPECT_FALSE(view->was_closed_by_user());
}

TEST_F(ViewTest, ElementsAreCreatedOnceAndDrawnInCreationOrder) {
    auto view = make_view();
    view->update_display_element("active_mode_name", {{"name", "A"}});
    cv::Mat f = frame();
    view->update_display(f);
    view->update_display_element("transcribe_element", {{"transcribing", true}});
    view->update_display_element("transcribe_element", {{"transcribing", false}});
    view->update_display(f);
    // The mode name was asked for before the first frame. That frame then created the three
    // elements in the middle, and the transcription came after it, once, in spite of two updates.
    EXPECT_EQ(view->element_names(),
              (std::vector<std::string>{"active_mode_name", "low_light_indicator_element", "change_camera_element",
                                        "help_message_element", "transcribe_element"}));
    // element returns a base pointer, and the cast also checks that the name maps to the right
    // type.
    auto* transcribe = dynamic_cast<TranscribeModeElement*>(view->element("transcribe_element"));
    ASSERT_NE(transcribe, nullptr);
    EXPECT_FALSE(transcribe->_transcribing);

    // A later element paints over an earlier one: the nose-bound notice covers the transcription
    // text on the same baseline.
    view->update_display_element("transcribe_element", {{"transcribing", true}});
    view->update_display_element("nose_bound_element", {{"direction", "both"}});
    // Grey 200 lies far above the brightness threshold of 30, and a plain background makes the
    // expected picture easy to build.
    cv::Mat g(480, 640, CV_8UC3, cv::Scalar(200, 200, 200));
    view->update_display(g);
    cv::Mat expected(480, 640, CV_8UC3, cv::Scalar(200, 200, 200));
    cv::putText(expected, "Transcribe mode on", {10, 440}, cv::FONT_HERSHEY_SIMPLEX, 0.7, cv::Scalar(0, 0, 255), 1,
                cv::LINE_AA);
    // Painted second, as in the view. Anti-aliased edges blend with what is beneath them, so
    // swapping the two texts would give other pixels.
    cv::putText(expected, "Both ranges calibrated", {10, 440}, cv::FONT_HERSHEY_SIMPLEX, 0.7,
                cv::Scalar(255, 255, 255), 1, cv::LINE_AA);
    // Rows 420 to 449 around the baseline at 440; other overlays outside this band do not matter.
    cv::Rect band(0, 420, 300, 30);
    EXPECT_EQ(cv::norm(g(band), expected(band), cv::NORM_INF), 0);
}

TEST_F(ViewTest, UnknownNamesAndBadArgumentsFail) {
    auto view = make_view();
    // Caught by hand because the text of the message is checked too; FAIL covers the case where
    // nothing is thrown.
    try {
        view->update_display_element("mode_banner", {{"name", "x"}});
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(e.what(), "Attempt to get an undefined display element :mode_banner");
    }
    // An unknown name is refused before anything is stored, unlike the bad argument below.
    EXPECT_TRUE(view->element_names().empty());

    // The element is created before its first update, so it stays when that update fails.
    EXPECT_THROW(view->update_display_element("active_mode_name", {{"label", "x"}}), TypeError);
    EXPECT_EQ(view->element_names(), std::vector<std::string>{"active_mode_name"});
}

TEST_F(ViewTest, HiddenViewDrawsNothingAndClosesItsWindowOnce) {
    auto view = make_view(true, true);
    cv::Mat f = frame();
    ::testing::internal::CaptureStdout();
    // A hidden update returns no value at all, and it does not create the elements that a first
    // shown frame would.
    EXPECT_FALSE(view->update_display(f).has_value());
    EXPECT_TRUE(view->element_names().empty());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "no window was shown yet";

    view->show();
    log->keys = {'x'};
    EXPECT_EQ(view->update_display(f), std::optional<int>('x'));
    view->hide();
    ::testing::internal::CaptureStdout();
    // The window is closed by the first update after hide, not by hide itself. The second update
    // finds it gone already, so the captured text holds one line for the two calls.
    EXPECT_FALSE(view->update_display(f).has_value());
    EXPECT_FALSE(view->update_display(f).has_value());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "close: window destroyed\n");
    EXPECT_EQ(log->destroys, 1);
    EXPECT_EQ(log->shown.size(), 1u);

    view->show();
    // A view can be shown again after its window was destroyed; the count of shown frames goes
    // from 1 to 2.
    EXPECT_EQ(view->update_display(f), std::optional<int>(-1));
    EXPECT_EQ(log->shown.size(), 2u);
}

TEST_F(ViewTest, EscOrTheCloseButtonMarkTheWindowClosedByTheUser) {
    auto view = make_view();
    cv::Mat f = frame();
    // 27 is the code of the Esc key.
    log->keys = {27};
    EXPECT_EQ(view->update_display(f), std::optional<int>(27));
    EXPECT_TRUE(view->was_closed_by_user());
    EXPECT_EQ(log->topmost_calls, 0) << "no topmost step in the closing call";

    auto other = make_view();
    other->update_display(f);
    // Stands for the close button: the window is no longer visible, although no key was pressed.
    log->visible = false;
    EXPECT_EQ(other->update_display(f), std::optional<int>(-1));
    EXPECT_TRUE(other->was_closed_by_user());
    // Even a window that is visible again does not clear the mark.
    log->visible = true;
    other->update_display(f);
    EXPECT_TRUE(other->was_closed_by_user()) << "stays set";
}

TEST_F(ViewTest, WithoutHeadScreenTopTheWindowIsNotForcedOnTop) {
    auto view = make_view(false);
    cv::Mat f = frame();
    view->update_display(f);
    EXPECT_EQ(log->topmost_calls, 0);
}

TEST_F(ViewTest, FrameRateCountsFramesPerSecondWindow) {
    // Must come before make_view, so that the view is built with the frame rate on.
    root.set_config("general/view/show_fps", true);
    auto view = make_view();
    double now = 100.0;
    view->clock = [&] { return now; };
    cv::Mat f = frame();
    std::vector<int> shown;
    for (int i = 0; i < 80; ++i) {  // 2.5 s at 32 frames per second (an exact step)
        // A 32nd is exact in binary, so frame 32 falls on 101.0 precisely and no rounding can move
        // a frame into the neighbouring window.
        now = 100.0 + i / 32.0;
        view->update_display(f);
        shown.push_back(view->fps());
    }
    EXPECT_EQ(shown[0], 0) << "the first call closes the initial window with nothing counted";
    EXPECT_EQ(shown[31], 0);
    // Frames 0 to 31 fill the first full second. Frame 32 closes it with 32 counted and is itself
    // the first of the next window.
    EXPECT_EQ(shown[32], 32);
    EXPECT_EQ(shown[79], 32);
    auto* fps = dynamic_cast<DrawFPSElement*>(view->element("draw_fps_element"));
    ASSERT_NE(fps, nullptr);
    EXPECT_EQ(fps->_fps, std::optional<std::string>("32"));
    EXPECT_EQ(view->element_names().back(), "draw_fps_element");

    // While hidden nothing is counted; the first rate shown again is the window open at hiding.
    view->hide();
    // These ten must not enter the count, which stands at 16 from frames 64 to 79.
    for (int i = 0; i < 10; ++i) view->update_display(f);
    // Long enough for the open window to be over, so the next shown frame closes it.
    now += 5;
    view->show();
    view->update_display(f);
    // The frame that closes the window is not part of it, hence 16 and not 17.
    EXPECT_EQ(view->fps(), 16);
}

TEST_F(ViewTest, FrameRateOffCreatesNoElement) {
    auto view = make_view();
    cv::Mat f = frame();
    for (int i = 0; i < 3; ++i) view->update_display(f);
    // An element that was never created is reported as a null pointer, not as an error.
    EXPECT_EQ(view->element("draw_fps_element"), nullptr);
    EXPECT_EQ(view->fps(), 0);
}

TEST_F(ViewTest, ChangeCameraNoticeFollowsTheView) {
    auto view = make_view();
    cv::Mat f = frame();
    view->update_change_camera(true, 2);
    view->update_display(f);
    cv::Mat region = f(cv::Rect(30, 350, 350, 60)).clone();
    EXPECT_GT(cv::norm(region, frame()(cv::Rect(30, 350, 350, 60)), cv::NORM_INF), 0);
    view->update_change_camera(false, 2);
    // A fresh frame, because the notice was drawn into f and would still be there.
    cv::Mat g = frame();
    view->update_display(g);
    // The full width of the lower part is compared, so no remnant of the notice can hide beside
    // the region checked above.
    EXPECT_EQ(cv::norm(g(cv::Rect(0, 340, 640, 140)), frame()(cv::Rect(0, 340, 640, 140)), cv::NORM_INF), 0);
}

// Frames the camera did not deliver: the first is drawn and shown, the next only when something
// may have changed or the refresh interval has passed; keys and the close button are read all the
// same, ten times a second.
TEST_F(ViewTest, NoticeFramesAreShownOnceUntilSomethingChanges) {
    auto view = make_view();
    double now = 50.0;
    view->clock = [&] { return now; };
    const cv::Mat black = cv::Mat::zeros(480, 640, CV_8UC3);
    // Each call gets its own black frame; false tells the view that the camera did not deliver it.
    auto notice = [&] {
        cv::Mat f = black.clone();
        return view->update_display(f, false);
    };
    EXPECT_EQ(notice(), std::optional<int>(-1));
    ASSERT_EQ(log->shown.size(), 1u);
    // Black is below the threshold of 30, so a delivered frame like this would call for the
    // warning; the area where it is looked for must stay black.
    EXPECT_EQ(cv::norm(log->shown[0](cv::Rect(100, 200, 440, 80)), cv::NORM_INF), 0) << "no low-light warning";
    EXPECT_EQ(log->topmost_calls, 1);

    // The steps form one sequence: each builds on the clock and the view as the previous ones left
    // them, and shown is the running total, including the frame shown before the table. The key
    // step stays at 1 because the key is read without showing a frame; having been read, it makes
    // the next notice count as changed, hence 2. Half a refresh interval leaves the total at 4,
    // and a whole one more brings 5.
    struct Step {
        const char* what;
        std::function<void()> before;
        std::size_t shown;  // frames shown after the step's notice frame
    } steps[] = {
        {"nothing changed", [] {}, 1},
        {"a key ('.'), read a tenth of a second later", [&] { log->keys = {'.'}; now += View::kNoticeKeys; }, 1},
        {"the frame after the key", [] {}, 2},
        {"again nothing", [] {}, 2},
        {"an element updated from outside", [&] { view->update_display_element("active_mode_name", {{"name", "Idle"}}); }, 3},
        {"the camera choice", [&] { view->update_change_camera(true, 0); }, 4},
        {"a little later", [&] { now += View::kNoticeRefresh / 2; }, 4},
        {"the refresh interval later", [&] { now += View::kNoticeRefresh; }, 5},
        {"a camera image", [&] {
             // Passed without the second argument, so it counts as a camera image and is shown at
             // once.
             cv::Mat f = frame();
             view->update_display(f);
         }, 7},  // the camera image itself, then the notice after it
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        notice();
        EXPECT_EQ(log->shown.size(), step.shown);
        // The window is raised only together with a shown frame, so skipped notices leave this
        // count alone too.
        EXPECT_EQ(static_cast<std::size_t>(log->topmost_calls), step.shown);
    }
    // Within a tenth of a second of the last read the keys wait for the next one.
    log->keys = {27};
    // The clock stands still during the next two notices, so neither may read a key and the
    // waiting Esc has to stay unseen.
    const int reads = log->key_reads;
    EXPECT_EQ(notice(), std::optional<int>(-1));
    EXPECT_EQ(notice(), std::optional<int>(-1));
    EXPECT_EQ(log->key_reads, reads);
    EXPECT_FALSE(view->was_closed_by_user());
    // Once the key interval has passed, the same waiting Esc is taken.
    now += View::kNoticeKeys;
    EXPECT_EQ(notice(), std::optional<int>(27));
    EXPECT_TRUE(view->was_closed_by_user());
    // A second view, since the first is already marked as closed and could not show the effect of
    // the button.
    auto other = make_view();
    other->clock = [&] { return now; };
    cv::Mat f = black.clone();
    other->update_display(f, false);
    log->visible = false;
    // Visibility is looked at when the keys are due, so the clock has to move on first.
    now += View::kNoticeKeys;
    other->update_display(f, false);
    EXPECT_TRUE(other->was_closed_by_user()) << "the close button is seen without a new frame shown";
}

// Without a camera every frame shares the camera's one notice picture: the overlays go into a copy,
// which the window shows and the caller gets, and the picture stays as it was for the next frames.
TEST_F(ViewTest, NoticeFramesAreDrawnInACopyOfTheCamerasPicture) {
    auto view = make_view();
    view->update_display_element("active_mode_name", {{"name", "Nose mouse"}});
    const cv::Mat picture = cv::Mat::zeros(480, 640, CV_8UC3);
    // Copying a cv::Mat copies only its header: f and picture share their pixels here, so drawing
    // in place would show up in picture.
    cv::Mat f = picture;
    view->update_display(f, false);
    EXPECT_EQ(cv::norm(picture, cv::NORM_INF), 0) << "the camera's picture was drawn on";
    ASSERT_EQ(log->shown.size(), 1u);
    // By now f refers to the copy that was drawn on, which is how the caller gets the overlays
    // while picture stays black.
    EXPECT_GT(cv::norm(f, cv::NORM_INF), 0) << "the caller's frame carries the overlays";
    EXPECT_EQ(cv::norm(log->shown[0], f, cv::NORM_INF), 0);
}

// The speaker-identification watcher updates (and may create) its elements from another thread
// while the frame loop draws.
TEST_F(ViewTest, ElementsCreatedFromAnotherThreadDuringDrawing) {
    auto view = make_view();
    // Atomic, as one thread writes it while the other reads it.
    std::atomic<bool> stop{false};
    ::testing::internal::CaptureStdout();
    std::thread watcher([&] {
        bool flag = false;
        // Flips both flags on each round, so updates keep arriving while frames are being drawn.
        while (!stop) {
            view->update_display_element("speaker_locked_element", {{"speaker_locked", flag}});
            view->update_display_element("speaker_identification_element", {{"speaker_identification", !flag}});
            flag = !flag;
        }
    });
    cv::Mat f = frame();
    for (int i = 0; i < 200; ++i) view->update_display(f);
    stop = true;
    // The thread uses view and stop by reference, so it has to end before they go out of scope and
    // before the elements are counted.
    watcher.join();
    ::testing::internal::GetCapturedStdout();
    // The three elements that a shown frame creates, and the two of the watcher.
    EXPECT_EQ(view->element_names().size(), 5u);
}

}  // namespace
}  // namespace vexmoro

namespace vexmoro {
namespace {

// Every setting the camera, the view and the elements read is in the shipped data folder.
TEST(ShippedSettings, CameraViewAndElementsConstruct) {
    ScopedDataRoot root;  // an untouched copy of the shipped data folder
    testing::TempDir dir;
    auto factory = std::make_shared<testing::TestCaptureFactory>();
    // Gives camera number 0 a clip to play, so no real device is needed.
    factory->add_file(0, testing::write_ffv1(dir, "clip", 10));
    ::testing::internal::CaptureStdout();
    {
        Camera camera(factory);
        // cv::Size takes width first, so this is the same shape as the 480 by 640 matrix below.
        EXPECT_EQ(camera.read().frame.size(), cv::Size(640, 480));
    }
    ::testing::internal::GetCapturedStdout();

    auto log = std::make_shared<FakeWindowLog>();
    View view(true, false, std::make_unique<FakeWindow>(log));
    view.update_display_element("area_of_interest_element",  // the shooter-mode offsets too
                                {{"width_spacing", 0.5}, {"height_spacing", 0.5}, {"shooter", true},
                                 {"left_handed", true}});
    // Empty button collections are enough: the point is that the element finds its settings, not
    // what it draws.
    view.update_display_element("in_air_keyboard_element",
                                {{"buttons", ButtonMap{}}, {"hovered_keys", ButtonSet{}}, {"clicked_keys", ButtonSet{}}});
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(100, 100, 100));
    EXPECT_NO_THROW(view.update_display(frame));
    // The two elements asked for here and the three that a shown frame creates. A frame rate
    // element would be a sixth, so the count also relies on show_fps being off in the shipped
    // settings.
    EXPECT_EQ(view.element_names().size(), 5u);
}

}  // namespace
}  // namespace vexmoro
