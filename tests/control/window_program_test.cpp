// The built program's window as a person sees it (a private display with a window manager, a
// plain grey video as the camera, the shipped data folder): an eye mode without its networks says
// in the window that it cannot work and why, and the label of a body mode is as large as the
// counters beside it, so it reads from where the camera must see the person.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "support/data_root.hpp"
#include "support/program_process.hpp"
#include "support/video_files.hpp"

// Last: X11 defines macros (None, Bool) that the project headers must not see.
#include "platform/private_x_server.hpp"
#include "support/window_capture.hpp"

namespace vexmoro {
namespace {

const cv::Scalar kGrey(150, 150, 150);

// The program's window in `mode`, a few seconds after it first shows; empty when it never showed.
cv::Mat window_in_mode(testing::ScopedDataRoot& root, const std::string& mode, std::string& console) {
    const std::string title = "Vexmoro window test " + std::to_string(::getpid());
    root.set_config("general/view/window_name", Value(title));
    const std::string video = root.root() + "/grey.avi";
    if (!testing::write_video(video, std::vector<cv::Mat>(30, cv::Mat(480, 640, CV_8UC3, kGrey)), 30)) return {};
    testing::ProgramProcess program({"--mode", mode, "--video", video}, {{"VEXMORO_ROOT", root.root()}});
    Display* display = XOpenDisplay(nullptr);
    cv::Mat shot;
    if (display) {
        Window window = 0;
        if (program.wait_for([&] { return (window = testing::find_window(display, title)) != 0; }, 60)) {
            // Frames with every overlay have been drawn by then.
            program.wait_for([] { return false; }, 3);
            shot = testing::capture_window(display, window);
        }
        XCloseDisplay(display);
    }
    program.send(SIGTERM);
    const testing::ProgramEnd end = program.wait(30);
    console = end.out + end.err;
    return shot;
}

// The height of the tallest letter drawn in `colour` inside `area`: its tallest connected patch.
int tallest_letter(const cv::Mat& shot, const cv::Rect& area, const cv::Scalar& low, const cv::Scalar& high) {
    cv::Mat mask, labels, stats, centroids;
    cv::inRange(shot(area & cv::Rect(0, 0, shot.cols, shot.rows)), low, high, mask);
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8);
    int tallest = 0;
    for (int i = 1; i < count; ++i) tallest = std::max(tallest, stats.at<int>(i, cv::CC_STAT_HEIGHT));
    return tallest;
}

class WindowProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_.ok()) GTEST_SKIP() << "needs Xvfb and openbox";
    }
    testing::ScopedPrivateDisplay display_;
    testing::ScopedDataRoot root_;
};

TEST_F(WindowProgram, AnEyeModeWithoutItsNetworksSaysSoInTheWindow) {
    std::filesystem::remove_all(root_.file("ml_models/eye"));
    std::string console;
    const cv::Mat shot = window_in_mode(root_, "eye_gaze", console);
    ASSERT_FALSE(shot.empty()) << console;
    // The notice's band darkens the grey picture, and light letters stand on it.
    const cv::Rect band(0, 125, shot.cols, 85);
    cv::Mat grey;
    cv::cvtColor(shot(band), grey, cv::COLOR_BGR2GRAY);
    EXPECT_GT(cv::countNonZero(grey < 60), band.area() / 2) << "no dark band where the notice belongs\n" << console;
    EXPECT_GE(tallest_letter(shot, band, cv::Scalar(200, 200, 200), cv::Scalar(255, 255, 255)), 14) << console;
    EXPECT_NE(console.find("The eye module needs these network files, which are missing:"), std::string::npos)
        << console;
}

TEST_F(WindowProgram, ABodyModesLabelIsAsLargeAsItsCounters) {
    for (const char* mode : {"body_exercise", "body_walking"}) {
        SCOPED_TRACE(mode);
        std::string console;
        const cv::Mat shot = window_in_mode(root_, mode, console);
        ASSERT_FALSE(shot.empty()) << console;
        // The label's white letters above the counters' blue ones, at the top left.
        const int label = tallest_letter(shot, {10, 0, 440, 37}, cv::Scalar(200, 200, 200), cv::Scalar(255, 255, 255));
        const int counter = tallest_letter(shot, {0, 37, 320, 30}, cv::Scalar(150, 0, 0), cv::Scalar(255, 90, 90));
        EXPECT_GE(counter, 14) << "no counter shown\n" << console;
        EXPECT_GE(label, counter) << console;
    }
}

}  // namespace
}  // namespace vexmoro
