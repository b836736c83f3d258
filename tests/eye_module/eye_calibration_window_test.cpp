// The four-direction gaze calibration in a real OpenCV window on an X display of its own, reading
// the process camera through its capture seam, with a user at the keyboard through XTest: keys
// pressed meanwhile change nothing, Alt+F4 closes the window and cancels the calibration. The camera
// films a scene in which a red dot marks where the user looks; the eye position of a frame is read
// from that dot (the eye networks stay out of it), so what is stored shows which frames were
// measured.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "eye_module/eye_calibration.hpp"
#include "eye_module/eye_position.hpp"
#include "platform/platform.hpp"
#include "platform/recording_backend.hpp"
#include "support/data_root.hpp"
#include "tools/camera.hpp"
#include "tools/config.hpp"

// Last: Xlib's macros (None, Bool) clash with names above.
#include <X11/keysym.h>

#include "platform/private_x_server.hpp"
#include "support/x_typist.hpp"

namespace vexmoro {
namespace {

using namespace std::chrono_literals;

constexpr const char* kWindow = "Vexmoro eye calibration test";

// Where the user looks, as screen fractions: the centre while reading the instructions, then the
// midpoints towards the top, right, bottom and left edges, one after each beep.
const cv::Point2d kLooks[5] = {{0.5, 0.5}, {0.5, 0.25}, {0.75, 0.5}, {0.5, 0.75}, {0.25, 0.5}};

// The user in front of the camera: turns to the next direction at each beep. The camera films a
// grey scene with a red dot where the user looks, at its own pace.
struct User {
    std::atomic<int> beeps{0};
    std::atomic<int> frames_since_beep{0};
};

class UserCamera : public CaptureFactory {
public:
    explicit UserCamera(std::shared_ptr<User> user) : user_(std::move(user)) {}
    std::unique_ptr<CaptureDevice> open(int) override { return std::make_unique<Device>(user_); }
    std::chrono::microseconds frame_interval() const override { return 10ms; }

private:
    struct Device : CaptureDevice {
        explicit Device(std::shared_ptr<User> u) : user(std::move(u)) {}
        bool isOpened() const override { return true; }
        bool read(cv::Mat& frame) override {
            std::this_thread::sleep_for(10ms);
            const cv::Point2d look = kLooks[std::min(user->beeps.load(), 4)];
            frame = cv::Mat(480, 640, CV_8UC3, cv::Scalar(110, 120, 130));
            cv::circle(frame, cv::Point(static_cast<int>(look.x * 640), static_cast<int>(look.y * 480)), 8,
                       cv::Scalar(0, 0, 255), cv::FILLED);
            ++user->frames_since_beep;
            return true;
        }
        bool set(int, double) override { return true; }
        void release() override {}
        std::shared_ptr<User> user;
    };
    std::shared_ptr<User> user_;
};

// The eye position of a frame: the gaze from a nose 50 cm in front of the screen's top centre to the
// dot's place (the camera mirrors its frames; the dot is found in the scene as filmed).
PositionPtr eye_position_of(const cv::Mat& mirrored) {
    cv::Mat scene, red;
    cv::flip(mirrored, scene, 1);
    cv::inRange(scene, cv::Scalar(0, 0, 200), cv::Scalar(60, 60, 255), red);
    const cv::Moments m = cv::moments(red, true);
    if (m.m00 == 0) return std::make_shared<EyePosition>(nullptr);
    const double fx = m.m10 / m.m00 / scene.cols, fy = m.m01 / m.m00 / scene.rows;
    auto map = std::make_shared<LandmarkMap>();
    map->set("headBox_tl", {200, 100});
    map->set("headBox_br", {400, 300});
    map->set("eye_gaze", {-(fx * 40 - 20) / 50, -(fy * 25) / 50, -1});
    map->set("nose3D", {-50, 0, 0});
    return std::make_shared<EyePosition>(map);
}

class EyeCalibrationWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The calibration window takes the focus and receives keys: a display of its own keeps
        // other tests' windows out of it.
        if (!display_.ok()) GTEST_SKIP() << "needs Xvfb and openbox";
        Display* d = XOpenDisplay(nullptr);
        int event_base, error_base, major, minor;
        const bool xtest = d && XTestQueryExtension(d, &event_base, &error_base, &major, &minor);
        if (d) XCloseDisplay(d);
        if (!xtest) GTEST_SKIP() << "the X server has no XTest";

        // A plain mapping: the screen 40 x 25 cm with the camera at its top centre.
        const std::pair<const char*, double> settings[] = {
            {"screen_w", 40}, {"screen_h", 25}, {"camera_h", 0},  {"distance_bias", 0}, {"ys_calibrate", 0},
            {"y_coefficient", 1}, {"y_x_coefficient", 0}, {"x_l_coefficient", 1}, {"x_r_coefficient", 1},
            {"x_bias", 0}, {"x_r_y_coefficient", 0}, {"num_to_denoise", 3},
        };
        for (const auto& [key, value] : settings) root_.set_config(std::string("modules/eye/") + key, Value(value));
        root_.set_config("handlers/eye_cal_switch/enable", Value(false));
        root_.set_config("general/view/window_name", Value(kWindow));
        root_.set_config("general/camera/camera_nr", Value(2));
        Camera::set_capture_factory(std::make_shared<UserCamera>(user_));
        Camera::getinstance();  // opened before the console is watched
        started_ = true;
    }
    void TearDown() override {
        if (!started_) return;
        ::testing::internal::CaptureStdout();  // the camera's closing line
        Camera::getinstance().close();
        ::testing::internal::GetCapturedStdout();
    }

    // The calibration with the process camera and the real window. Each reading of its clock is
    // half a second later, except while `hold` says the user has not done their part yet (for at
    // most a minute, so that a run that goes wrong still ends).
    HeadCalibrator calibrator(std::function<bool()> hold, std::function<void()> on_beep) {
        HeadCalibrator::Seams seams;
        seams.read_frame = [] { return Camera::getinstance().read().frame; };
        seams.window = std::make_shared<testing::KeyNotingWindow>(keys_);
        seams.beep = [this, on_beep](int frequency, int duration) {
            platform::beeper().beep(frequency, duration);
            // The beep lasts while the user turns; the camera films the new direction meanwhile
            // (a frame made as the user turned may be counted: three make sure).
            user_->frames_since_beep = 0;
            ++user_->beeps;
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (user_->frames_since_beep < 3 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
            on_beep();
        };
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        seams.clock = [this, hold, give_up] {
            if (!hold() || std::chrono::steady_clock::now() > give_up) now_ += 0.5;
            return now_;
        };
        seams.eye_position = eye_position_of;
        return HeadCalibrator(seams);
    }

    // Whether the calibration's window is gone from the display within five seconds.
    static bool window_gone() {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return false;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        bool gone = false;
        while (!(gone = !testing::find_window(d, DefaultRootWindow(d), kWindow)) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        XCloseDisplay(d);
        return gone;
    }

    testing::ScopedPrivateDisplay display_;
    testing::ScopedDataRoot root_;
    std::shared_ptr<platform::RecordingBackend> backend_ = std::make_shared<platform::RecordingBackend>();
    platform::ScopedServices services_{platform::make_recording_services(backend_)};
    std::shared_ptr<User> user_ = std::make_shared<User>();
    std::shared_ptr<std::vector<int>> keys_ = std::make_shared<std::vector<int>>();
    double now_ = 0;
    bool started_ = false;
};

// One display and one window toolkit for the process: both calibrations run in one test.
TEST_F(EyeCalibrationWindow, KeysPressedMeanwhileChangeNothingAndAltF4Cancels) {
    {
        // A user tapping the space bar throughout; the instructions stay up until a tap has
        // reached the window.
        testing::Typist typist(kWindow, {XK_space}, 100ms);
        ASSERT_TRUE(typist.ok());
        HeadCalibrator cal = calibrator([this] { return keys_->empty(); }, [] {});
        ::testing::internal::CaptureStdout();
        EXPECT_NO_THROW(cal.calibrate(nullptr));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
    EXPECT_FALSE(keys_->empty()) << "no key reached the calibration window";
    EXPECT_EQ(backend_->beeps, (std::vector<std::pair<uint32_t, uint32_t>>(4, {2500, 500})));
    // Each direction's mean comes from the frames filmed while the user looked that way.
    Config& config = Config::getinstance();
    EXPECT_TRUE(config.get_data("handlers/eye_cal_switch/enable").truthy());
    const std::pair<const char*, double> expected[] = {
        {"modules/eye/max_y", 0.25}, {"modules/eye/max_x", 0.75}, {"modules/eye/min_y", 0.75}, {"modules/eye/min_x", 0.25}};
    for (const auto& [key, value] : expected) {
        const Value stored = config.get_data(key);
        ASSERT_TRUE(stored.is_number()) << key << " = " << stored.repr();
        EXPECT_NEAR(stored.as_float(), value, 1e-9) << key;
    }
    EXPECT_TRUE(window_gone()) << "the calibration closes its window at the end";

    // Asked to calibrate again, the user closes the window with Alt+F4 after the first beep; until
    // then that measurement goes on.
    config.get_editor().update("handlers/eye_cal_switch/enable", Value(false));
    user_->beeps = 0;
    std::optional<testing::Typist> closer;
    HeadCalibrator again = calibrator([this] { return user_->beeps > 0; }, [&closer] {
        closer.emplace(kWindow, std::vector<KeySym>{XK_Alt_L, XK_F4}, 100ms);
    });
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(again.calibrate(nullptr), CalibrationCancelled);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Eye calibration cancelled: the window was closed.\n");
    closer.reset();
    EXPECT_EQ(user_->beeps, 1);
    EXPECT_TRUE(window_gone());
    EXPECT_FALSE(config.get_data("handlers/eye_cal_switch/enable").truthy());
    EXPECT_NEAR(config.get_data("modules/eye/max_y").as_float(), 0.25, 1e-9) << "the earlier limits stay";
}

}  // namespace
}  // namespace vexmoro
