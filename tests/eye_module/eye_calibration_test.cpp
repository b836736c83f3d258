// The four-direction gaze calibration on scripted frames, clock and window: what it measures in
// each direction, what it writes, and how it ends when the window closes or nothing is measured.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "eye_module/eye_calibration.hpp"
#include "eye_module/eye_position.hpp"
#include "platform/recording_backend.hpp"
#include "support/data_root.hpp"
#include "tools/config.hpp"
#include "tools/view.hpp"

namespace vexmoro {
namespace {

struct RecordingWindow : PreviewWindow {
    std::vector<cv::Size> shown;
    int close_after = -1;  // the window reads closed after this many images
    int destroyed = 0;
    void show(const std::string&, const cv::Mat& image) override { shown.push_back(image.size()); }
    int wait_key(int) override { return -1; }
    bool visible(const std::string&) override { return close_after < 0 || static_cast<int>(shown.size()) < close_after; }
    void keep_on_top(const std::string&) override {}
    void destroy_all() override { ++destroyed; }
};

class EyeCalibration : public ::testing::Test {
protected:
    EyeCalibration() : services(platform::make_recording_services(std::make_shared<platform::RecordingBackend>())) {
        const std::pair<const char*, double> settings[] = {
            {"screen_w", 40}, {"screen_h", 25}, {"camera_h", 0},  {"distance_bias", 0}, {"ys_calibrate", 0},
            {"y_coefficient", 1}, {"y_x_coefficient", 0}, {"x_l_coefficient", 1}, {"x_r_coefficient", 1},
            {"x_bias", 0}, {"x_r_y_coefficient", 0}, {"num_to_denoise", 3},
        };
        for (const auto& [key, value] : settings) root.set_config(std::string("modules/eye/") + key, Value(value));
        root.set_config("handlers/eye_cal_switch/enable", Value(false));
    }

    // Each frame read advances the clock by a quarter second; the frame's gaze point follows the
    // direction that the last beep announced.
    HeadCalibrator calibrator() {
        HeadCalibrator::Seams seams;
        seams.read_frame = [this] {
            now += 0.25;
            ++frames;
            return cv::Mat(480, 640, CV_8UC3, cv::Scalar(20, 20, 20));
        };
        seams.window = window;
        seams.beep = [this](int frequency, int duration) {
            beeps.push_back({frequency, duration});
        };
        seams.clock = [this] { return now; };
        seams.eye_position = [this](const cv::Mat&) -> PositionPtr {
            if (!face) return std::make_shared<EyePosition>(nullptr);
            const std::pair<double, double> targets[5] = {{0.5, 0.5}, {0.5, 0.2}, {0.8, 0.5}, {0.5, 0.9}, {0.1, 0.5}};
            const auto [fx, fy] = targets[beeps.size()];
            auto map = std::make_shared<LandmarkMap>();
            map->set("headBox_tl", {10, 10});
            map->set("headBox_br", {90, 90});
            // Now and then the gaze network answers nothing usable.
            const double x = wild_every > 0 && frames % wild_every == 0 ? std::nan("") : -(fx * 40 - 20) / 50;
            map->set("eye_gaze", {x, -(fy * 25) / 50, -1});
            map->set("nose3D", {-50, 0, 0});
            return std::make_shared<EyePosition>(map);
        };
        return HeadCalibrator(seams);
    }

    testing::ScopedDataRoot root;
    platform::ScopedServices services;
    std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>();
    std::vector<std::pair<int, int>> beeps;
    double now = 0;
    int frames = 0;
    bool face = true;
    int wild_every = 0;  // every so many frames a gaze of NaN
};

TEST_F(EyeCalibration, MeasuresEachDirectionFromFreshFramesAndStoresNumbers) {
    HeadCalibrator cal = calibrator();
    cal.calibrate(nullptr);
    EXPECT_EQ(beeps, (std::vector<std::pair<int, int>>(4, {2500, 500})));
    Config& config = Config::getinstance();
    EXPECT_TRUE(config.get_data("handlers/eye_cal_switch/enable").truthy());
    const std::pair<const char*, double> expected[] = {
        {"modules/eye/max_y", 0.2}, {"modules/eye/max_x", 0.8}, {"modules/eye/min_y", 0.9}, {"modules/eye/min_x", 0.1}};
    for (const auto& [key, value] : expected) {
        const Value stored = config.get_data(key);
        ASSERT_TRUE(stored.is_number()) << key;
        EXPECT_NEAR(stored.as_float(), value, 1e-9) << key;
    }
    // Camera image and panel side by side; every window closed at the end.
    EXPECT_EQ(window->shown.front(), cv::Size(1280, 480));
    EXPECT_EQ(window->destroyed, 1);
    // At least 8 s of instructions and four 3-s measurements at four frames a second.
    EXPECT_GE(frames, 32 + 4 * 12);
}

TEST_F(EyeCalibration, WildEstimatesAreLeftOutOfTheStoredLimits) {
    wild_every = 5;
    HeadCalibrator cal = calibrator();
    cal.calibrate(nullptr);
    const std::pair<const char*, double> expected[] = {
        {"modules/eye/max_y", 0.2}, {"modules/eye/max_x", 0.8}, {"modules/eye/min_y", 0.9}, {"modules/eye/min_x", 0.1}};
    for (const auto& [key, value] : expected) {
        const Value stored = Config::getinstance().get_data(key);
        ASSERT_TRUE(stored.is_number()) << key;
        EXPECT_NEAR(stored.as_float(), value, 1e-9) << key;
    }
}

TEST_F(EyeCalibration, ADirectionWithoutSamplesFailsAndWritesNothing) {
    face = false;
    HeadCalibrator cal = calibrator();
    try {
        cal.calibrate(nullptr);
        FAIL() << "calibrated without a face";
    } catch (const RuntimeError& e) {
        EXPECT_NE(std::string(e.what()).find("no gaze was measured while looking UP"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(Config::getinstance().get_data("handlers/eye_cal_switch/enable").truthy());
    EXPECT_EQ(beeps.size(), 1u);
}

TEST_F(EyeCalibration, ClosingTheWindowCancelsWithoutWriting) {
    window->close_after = 40;  // during the first measurement
    const Value before = Config::getinstance().get_data("modules/eye/max_y");
    HeadCalibrator cal = calibrator();
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(cal.calibrate(nullptr), CalibrationCancelled);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Eye calibration cancelled: the window was closed.\n");
    EXPECT_FALSE(Config::getinstance().get_data("handlers/eye_cal_switch/enable").truthy());
    EXPECT_EQ(Config::getinstance().get_data("modules/eye/max_y").repr(), before.repr());
}

}  // namespace
}  // namespace vexmoro
