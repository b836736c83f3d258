// The extremity-trigger calibration in a real OpenCV window on the X display (the test command
// starts Xvfb and openbox), fed by a video of a drawn person through the camera's capture seam;
// keys sent through XTest end its waits early, as a user's key presses do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "body_module/calibrate_triggers.hpp"
#include "common/clock.hpp"
#include "support/figure_renderer.hpp"
#include "support/data_root.hpp"
#include "tools/config.hpp"

// Last: Xlib's macros clash with names above.
#include <X11/keysym.h>

#include "support/x_typist.hpp"

namespace vexmoro {
namespace {

namespace fs = std::filesystem;

// Each reading half a second later, so a countdown takes a few frames, not seconds.
class SteppingClock : public Clock {
public:
    double now() const override { return t_ += 0.5; }

private:
    mutable double t_ = 0;
};

TEST(CalibrationWindow, AVideoAndXTestKeysPlaceATrigger) {
    Display* display = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    if (!display) GTEST_SKIP() << "needs an X display";
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        XCloseDisplay(display);
        GTEST_SKIP() << "the X server has no XTest";
    }

    // A short video of a person standing, as an FFV1 file played as the configured camera.
    std::vector<std::array<float, 3>> pose(33);
    {
        std::ifstream in(std::string(VEXMORO_FIXTURES) + "/body/squat_sequence.csv");
        std::string line, v;
        std::getline(in, line);
        std::stringstream fields(line);
        std::getline(fields, v, ',');
        for (int i = 0; i < 99 && std::getline(fields, v, ','); ++i) pose[i / 3][i % 3] = std::stof(v);
    }
    const fs::path video = fs::temp_directory_path() / ("vexmoro_calibration_" + std::to_string(::getpid()) + ".avi");
    {
        cv::VideoWriter writer(video.string(), cv::VideoWriter::fourcc('F', 'F', 'V', '1'), 30, cv::Size(640, 480));
        ASSERT_TRUE(writer.isOpened());
        const cv::Mat frame = testing::render_figure(pose);
        for (int i = 0; i < 60; ++i) writer.write(frame);
    }
    testing::ScopedDataRoot root;
    root.set_config("general/camera/camera_nr", 1);
    auto camera = std::make_shared<VideoFileCaptureFactory>(std::chrono::milliseconds(0));
    camera->add_source(1, video.string());

    SteppingClock clock;
    ScopedClock scoped(clock);
    auto keys = std::make_shared<std::vector<int>>();
    // A user pressing the space bar now and then: every wait of the window ends at the next press.
    std::optional<testing::Typist> typist(std::in_place, ExtremityTriggerCalibration::kWindowName,
                                          std::vector<KeySym>{XK_space});
    ::testing::internal::CaptureStdout();
    {
        ExtremityTriggerCalibration calibration(camera, std::make_unique<testing::KeyNotingWindow>(keys));
        calibration.set_selected_triggers(Value::list({"left_hand_up"}));
        calibration.calibrate();
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    typist.reset();
    XCloseDisplay(display);
    fs::remove(video);

    EXPECT_EQ(out, "");
    EXPECT_FALSE(keys->empty()) << "the keys reached the calibration window";
    // "Left Wrist" is the tracker's index 16 on the mirrored frame: the drawn person's index 15.
    const Value stored =
        root.read_json("config.json")["body_gestures"]["extremity_triggers"]["left_hand_up"]["coordinates"];
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NEAR(stored[0].as_float(), 640 - pose[15][0], 12);
    EXPECT_NEAR(stored[1].as_float(), pose[15][1], 12);
}

}  // namespace
}  // namespace vexmoro
