// The built program in the eye gaze mode with the 3D pose network on generated weights, which place
// the nose billions of centimetres away: the cursor paths drop those points, say so once, and the
// program runs on until it is stopped.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "eye_module/gaze_test_networks.hpp"
#include "support/data_root.hpp"
#include "support/ml_images.hpp"
#include "support/program_process.hpp"
#include "support/video_files.hpp"

// Last: X11 defines macros (None, Bool) that the project headers must not see.
#include "platform/private_x_server.hpp"

namespace vexmoro {
namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(EyeProgram, WildNoseEstimatesAreDroppedOnceSaidAndTheProgramRunsOn) {
    // The program moves the cursor: a display of its own keeps that from other tests.
    testing::ScopedPrivateDisplay own_display;
    if (!own_display.ok()) GTEST_SKIP() << "needs Xvfb and openbox";
    testing::ScopedDataRoot root;
    if (!std::filesystem::exists(
            root.file("ml_models/eye/intel/face-detection-retail-0004/FP32/face-detection-retail-0004.xml")))
        GTEST_SKIP() << "the eye networks are not installed (setup)";
    if (!testing::install_generated_eye_networks(root.data_dir()))
        GTEST_SKIP() << "the network descriptions are not installed (setup)";
    std::vector<cv::Mat> frames;
    for (int left : {60, 70, 80, 90, 100, 90, 80, 70}) frames.push_back(test_images::astronaut_scene(left));
    if (frames.front().empty()) GTEST_SKIP() << "astronaut.png is missing (python3-skimage)";
    const std::string video = root.root() + "/astronaut.avi";
    ASSERT_TRUE(testing::write_video(video, frames, 30));

    testing::ProgramProcess program({"--mode", "eye_gaze", "--video", video, "--hidden"},
                                    {{"VEXMORO_ROOT", root.root()}});
    const std::string dropped = "Dropped an estimated point that is not a finite number on or near the screen (";
    ASSERT_TRUE(program.wait_for([&] { return program.err().find(dropped) != std::string::npos; }, 120))
        << "no point was dropped\n" << program.out() << program.err();
    // Three seconds more of wild noses (they ended it within five before).
    std::this_thread::sleep_for(std::chrono::seconds(3));
    program.send(SIGTERM);
    const testing::ProgramEnd end = program.wait(30);
    EXPECT_TRUE(end.killed_by(SIGTERM)) << end.how() << "\n" << end.err;
    EXPECT_NE(end.out.find("VX Stopped"), std::string::npos) << end.out;
    EXPECT_EQ(occurrences(end.err, dropped), 1u) << end.err;
    EXPECT_EQ(occurrences(end.err, "Error"), 0u) << end.err;
}

}  // namespace
}  // namespace vexmoro
