// The depth calibration run by run: a scripted camera and a recording window on a clock that the
// window's key waits move, so every countdown and display is exact; then once in a real window
// under X, with a recorded video as the configured camera and keys pressed through XTest.
#include "hand_module/calibrate_depth.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "gesture_events/pen_drag_event.hpp"
#include "support/hand_video.hpp"
#include "support/data_root.hpp"
#include "tools/config.hpp"

// Last: Xlib's macros (None, Bool) clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "platform/private_x_server.hpp"

namespace vexmoro {
namespace {

// A camera whose frames the test chooses by the time of the read.
class ScriptedCamera : public CaptureDevice {
public:
    explicit ScriptedCamera(std::function<bool(cv::Mat&)> next) : next_(std::move(next)) {}
    bool isOpened() const override { return !released_; }
    bool read(cv::Mat& frame) override {
        ++reads;
        return !released_ && next_(frame);
    }
    bool set(int, double) override { return true; }
    void release() override { released_ = true; }
    int reads = 0;

private:
    std::function<bool(cv::Mat&)> next_;
    bool released_ = false;
};

// Records what is shown and waited for; each wait moves the clock by its full length.
class RecordingWindow : public PreviewWindow {
public:
    explicit RecordingWindow(ManualClock& clock) : clock_(clock) {}
    struct Shown {
        cv::Mat image;
        int wait_ms = 0;
    };
    void show(const std::string& name, const cv::Mat& image) override {
        EXPECT_EQ(name, "Depth Calibration");
        shown.push_back({image.clone(), 0});
        open = true;
    }
    int wait_key(int delay_ms) override {
        if (!shown.empty()) shown.back().wait_ms = delay_ms;
        clock_.advance(delay_ms / 1000.0);
        return -1;
    }
    bool visible(const std::string&) override {
        if (close_at && clock_.now() >= *close_at) {
            close_at.reset();
            open = false;
        }
        return open;
    }
    void keep_on_top(const std::string&) override {}
    bool on_screen() const override { return on_screen_; }
    void destroy_all() override { ++destroyed_all; }
    void destroy(const std::string& name) override {
        destroyed.push_back(name);
        open = false;
    }
    int waits_of(int ms) const {
        int n = 0;
        for (const auto& s : shown) n += s.wait_ms == ms;
        return n;
    }

    std::vector<Shown> shown;
    std::vector<std::string> destroyed;
    int destroyed_all = 0;
    bool open = false;
    std::optional<double> close_at;  // the user closes the window at this time
    bool on_screen_ = true;

private:
    ManualClock& clock_;
};

class DepthCalibrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        frames_ = testing::hand_video_frames();
        ASSERT_EQ(frames_.size(), 30u);
        root.set_config("handlers/pen/min_depth", 0.15);
        root.set_config("handlers/pen/max_depth", 0.25);
        root.set_config("handlers/pen/depth_range", 0.1);
    }
    // Runs one calibration whose camera shows `frame_at(seconds since the start)`.
    std::string run(std::function<std::optional<cv::Mat>(double)> frame_at) {
        auto cam = std::make_unique<ScriptedCamera>([this, frame_at](cv::Mat& out) {
            auto f = frame_at(clock.now() - 100);
            if (!f) return false;
            out = f->clone();
            return true;
        });
        camera = cam.get();
        auto win = std::make_unique<RecordingWindow>(clock);
        window = win.get();
        window->on_screen_ = on_screen;
        // Kept after the run: the window and the camera it owns are looked at afterwards.
        calibration_ = std::make_unique<DepthCalibration>(std::move(cam), std::move(win), nullptr);
        if (close_window_at) window->close_at = 100 + *close_window_at;
        ::testing::internal::CaptureStdout();
        std::string failure;
        try {
            calibration_->calibrate();
        } catch (const RuntimeError& e) {
            failure = e.what();
        }
        console = ::testing::internal::GetCapturedStdout();
        return failure;
    }
    Value pen_settings() { return root.read_json("config.json")["handlers"]["pen"]; }
    const cv::Mat& small() const { return frames_.front(); }
    const cv::Mat& large() const { return frames_.at(23); }  // the last frame before the push
    cv::Mat wall() const { return cv::Mat(480, 640, CV_8UC3, frames_.front().at<cv::Vec3b>(5, 5)); }

    testing::ScopedDataRoot root;
    ManualClock clock{100};
    ScopedClock use_clock{clock};
    ScriptedCamera* camera = nullptr;
    RecordingWindow* window = nullptr;
    std::optional<double> close_window_at;
    bool on_screen = true;  // whether the window has a display
    std::string console;
    std::vector<cv::Mat> frames_;
    std::unique_ptr<DepthCalibration> calibration_;
};

TEST_F(DepthCalibrationTest, AFullRunStoresBothHeightsAndTheirDifference) {
    // Captures fall at 4 s (ready), 9.125 s (min) and 14.25 s (max).
    const std::string failure = run([&](double t) { return t < 10 ? small() : large(); });
    EXPECT_EQ(failure, "");
    const Value pen = pen_settings();
    const double min = pen["min_depth"].as_float(), max = pen["max_depth"].as_float();
    EXPECT_NEAR(min, 0.207, 0.02);
    EXPECT_NEAR(max, 0.258, 0.02);
    EXPECT_DOUBLE_EQ(pen["depth_range"].as_float(), max - min);
    PenDragEvent later("pen");
    EXPECT_DOUBLE_EQ(later._min_pressure, Config::getinstance().get_data("handlers/pen/min_depth").as_float());
    // 32 countdown frames at first (3, 2, 1, 0 a second each), then 25 (3 for a single frame);
    // three 2-second displays and the end screen.
    EXPECT_EQ(window->waits_of(125), 32 + 25 + 25);
    EXPECT_EQ(window->waits_of(2000), 4);
    const cv::Mat& end = window->shown.back().image;
    EXPECT_EQ(end.channels(), 1);
    double lo, hi;
    cv::minMaxLoc(end, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 255);  // white text on black
    EXPECT_EQ(window->destroyed, std::vector<std::string>{"Depth Calibration"});
    EXPECT_EQ(window->destroyed_all, 0);
    EXPECT_EQ(console, "");
}

TEST_F(DepthCalibrationTest, NoCameraIsReportedOnceAndChangesNothing) {
    const Value before = pen_settings();
    const std::string failure = run([](double) { return std::nullopt; });
    EXPECT_NE(failure.find("no frame from camera 0"), std::string::npos) << failure;
    EXPECT_EQ(console, "Cannot grab frame, camera may not be functioning.\n");
    EXPECT_EQ(pen_settings(), before);
    ASSERT_EQ(window->shown.size(), 1u);  // the end screen only
    EXPECT_EQ(window->shown[0].wait_ms, 2000);
}

TEST_F(DepthCalibrationTest, ClosingTheWindowDuringACountdownEndsTheRunWithoutWriting) {
    const Value before = pen_settings();
    close_window_at = 7;  // during the min countdown
    const std::string failure = run([&](double t) { return t < 10 ? small() : large(); });
    EXPECT_NE(failure, "");
    EXPECT_EQ(console, "Cannot grab frame, camera may not be functioning.\n");
    EXPECT_EQ(pen_settings(), before);
    EXPECT_EQ(window->shown.back().image.channels(), 1);  // the end screen, in a new window
    EXPECT_EQ(window->destroyed.size(), 2u);
}

TEST_F(DepthCalibrationTest, NoHandAtACaptureShowsTheNoticeTwiceAndRepeatsThePhase) {
    // No hand until 5 s, then the run loses its camera at 20 s.
    const std::string failure = run([&](double t) -> std::optional<cv::Mat> {
        if (t >= 20) return std::nullopt;
        return t < 5 ? wall() : small();
    });
    ASSERT_GE(window->shown.size(), 34u);
    const cv::Mat& notice = window->shown[32].image;
    const cv::Mat& again = window->shown[33].image;
    EXPECT_EQ(window->shown[32].wait_ms, 2000);
    EXPECT_EQ(window->shown[33].wait_ms, 2000);
    EXPECT_EQ(cv::norm(notice, again, cv::NORM_INF), 0);
    // Blue text in the top left corner of a plain wall.
    cv::Mat blue;
    cv::inRange(notice(cv::Rect(20, 15, 400, 35)), cv::Scalar(200, 0, 0), cv::Scalar(255, 60, 60), blue);
    EXPECT_GT(cv::countNonZero(blue), 100);
    // The ready phase came again: the next countdown starts after the two notices.
    EXPECT_EQ(window->shown[34].wait_ms, 125);
    EXPECT_NE(failure, "");
}

// A camera that never shows a hand (pointed elsewhere, a video without one) does not keep the run
// going: after a minute without a hand at one position it gives up. Without a display, what the
// window would show comes on the console.
TEST_F(DepthCalibrationTest, NoHandForAMinuteGivesUpAndChangesNothing) {
    const Value before = pen_settings();
    on_screen = false;
    // The hand is there for the ready capture only; the min position never sees it.
    const std::string failure = run([&](double t) { return t < 5 ? small() : wall(); });
    EXPECT_EQ(failure, "Depth calibration gave up: no hand was seen for 60 s (Place hand at min pressure position); "
                       "the pen pressure range was not changed");
    EXPECT_EQ(pen_settings(), before);
    // The hand was last seen at 4 s; each try of the min position takes about 7 s (a countdown,
    // twice 2 s of the notice), and the first try that ends a minute later is the last. The end
    // screen shows for 2 s after it.
    const double given_up = clock.now() - 100 - 2;
    EXPECT_GE(given_up, 4 + 60);
    EXPECT_LT(given_up, 4 + 60 + 7.5);
    int tries = 0;
    for (std::size_t at = 0; (at = console.find("Hand not detected", at)) != std::string::npos; ++at) ++tries;
    EXPECT_GE(tries, 8);
    std::string expected = "There is no display for the window \"Depth Calibration\": its prompts come here instead\n"
                           "Raise hand: 3\n2\n1\n0\n";
    for (int i = 0; i < tries; ++i)
        expected += "Place hand at min pressure position: 3\n2\n1\n0\nHand not detected. Try Again\n";
    EXPECT_EQ(console, expected + "Calibration ended.\n");
}

TEST_F(DepthCalibrationTest, AMaxPositionFartherThanTheMinPositionIsRefused) {
    const Value before = pen_settings();
    const std::string failure = run([&](double t) { return t < 10 ? large() : small(); });
    EXPECT_NE(failure.find("must be nearer the camera"), std::string::npos) << failure;
    EXPECT_EQ(pen_settings(), before);
}

// ---- In a real window ------------------------------------------------------------------------------

// The real window, timing each key wait.
class TimedWindow : public PreviewWindow {
public:
    void show(const std::string& name, const cv::Mat& image) override { real_->show(name, image); }
    int wait_key(int delay_ms) override {
        const auto start = std::chrono::steady_clock::now();
        const int key = real_->wait_key(delay_ms);
        if (delay_ms == 2000) long_waits.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        return key;
    }
    bool visible(const std::string& name) override { return real_->visible(name); }
    void keep_on_top(const std::string& name) override { real_->keep_on_top(name); }
    void destroy_all() override { real_->destroy_all(); }
    void destroy(const std::string& name) override { real_->destroy(name); }
    std::vector<double> long_waits;

private:
    std::unique_ptr<PreviewWindow> real_ = make_highgui_window();
};

// Eight times the steady clock: a countdown second passes in 125 ms.
class FastClock : public Clock {
public:
    double now() const override { return 8 * steady_.now(); }

private:
    SteadyClock steady_;
};

TEST(DepthCalibrationWindow, RecordedVideoAsTheConfiguredCameraWithKeysFromXTest) {
    // An X server of its own: the keys sent here reach no other test's window, and no other window
    // takes the focus from the calibration's.
    testing::ScopedPrivateDisplay own_display;
    Display* display = own_display.ok() ? XOpenDisplay(nullptr) : nullptr;
    if (!display) GTEST_SKIP() << "needs Xvfb and openbox";
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) GTEST_SKIP() << "needs XTest";

    testing::ScopedDataRoot root;
    root.set_config("general/camera/camera_nr", 3);
    // The video's moving part as camera 3: each frame three times, so the hand grows steadily over
    // the run.
    const auto dir = std::filesystem::temp_directory_path() / ("vexmoro_depth_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    int n = 0;
    const auto video = testing::hand_video_frames();
    for (std::size_t f = 0; f < 24; ++f)
        for (int i = 0; i < 3; ++i) cv::imwrite((dir / cv::format("frame_%03d.png", n++)).string(), video.at(f));
    auto factory = std::make_shared<VideoFileCaptureFactory>(std::chrono::milliseconds(5));
    factory->add_source(3, (dir / "frame_%03d.png").string());
    Camera::set_capture_factory(factory);

    // Another window of the program, which the calibration must leave open.
    cv::namedWindow("Vexmoro", cv::WINDOW_GUI_NORMAL | cv::WINDOW_AUTOSIZE);
    cv::imshow("Vexmoro", cv::Mat(120, 160, CV_8UC3, cv::Scalar(40, 40, 40)));
    cv::waitKey(50);

    FastClock fast;
    ScopedClock use(fast);
    std::atomic<bool> done{false};
    std::thread keys([&] {
        Display* d = XOpenDisplay(nullptr);
        const KeyCode space = XKeysymToKeycode(d, XStringToKeysym("space"));
        while (!done) {
            XTestFakeKeyEvent(d, space, True, 0);
            XTestFakeKeyEvent(d, space, False, 0);
            XFlush(d);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        XCloseDisplay(d);
    });
    auto timed = std::make_unique<TimedWindow>();
    TimedWindow* window = timed.get();
    // The configured camera through the camera's capture factory, the calibration's own tracker.
    DepthCalibration calibration(nullptr, std::move(timed), nullptr);
    std::string failure;
    CalibrationResult result;
    try {
        result = calibration.calibrate();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    done = true;
    keys.join();

    EXPECT_EQ(failure, "");
    const Value pen = root.read_json("config.json")["handlers"]["pen"];
    EXPECT_TRUE(result.stored);
    EXPECT_EQ(result.measured, (std::vector<std::pair<std::string, Value>>{{"handlers/pen/min_depth", pen["min_depth"]},
                                                                           {"handlers/pen/max_depth", pen["max_depth"]},
                                                                           {"handlers/pen/depth_range", pen["depth_range"]}}));
    EXPECT_GT(pen["max_depth"].as_float(), pen["min_depth"].as_float());
    EXPECT_GT(pen["min_depth"].as_float(), 0.15);
    // Three displays and the end screen, each cut short by a key.
    EXPECT_EQ(window->long_waits.size(), 4u);
    for (double wait : window->long_waits) EXPECT_LT(wait, 1.5) << "a key did not reach the window";
    cv::waitKey(50);
    EXPECT_LT(cv::getWindowProperty("Depth Calibration", cv::WND_PROP_VISIBLE), 1);
    EXPECT_GE(cv::getWindowProperty("Vexmoro", cv::WND_PROP_VISIBLE), 1) << "the other window was closed";
    cv::destroyAllWindows();
    XCloseDisplay(display);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vexmoro
