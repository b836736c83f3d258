// A video file played as a live camera: frames at the file's rate by the clock (a reader that
// falls behind skips the frames it missed), from the start again at its end, at the size asked for,
// only for the camera number it stands in for; and the reasons a file cannot be played.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <opencv2/videoio.hpp>

#include "tools/video_playback.hpp"

namespace vexmoro {
namespace {

namespace fs = std::filesystem;

// Frame i of the file is grey level 20 * i, so a frame read tells which one it was.
class NumberedVideo : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (fs::temp_directory_path() / ("vexmoro_playback_" + std::to_string(::getpid()) + ".avi")).string();
        cv::VideoWriter writer(path_, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('F', 'F', 'V', '1'), kFps,
                               cv::Size(64, 48));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < kFrames; ++i) writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(20 * i)));
    }
    void TearDown() override { fs::remove(path_); }

    static int number(const cv::Mat& frame) { return static_cast<int>(frame.at<cv::Vec3b>(0, 0)[0]) / 20; }

    static constexpr int kFrames = 10;
    static constexpr int kFps = 20;
    std::string path_;
};

TEST_F(NumberedVideo, PlaysByTheClockFromTheStartAgainAtTheSizeAskedFor) {
    VideoPlaybackFactory factory(path_, 2);
    EXPECT_EQ(factory.frame_interval(), std::chrono::microseconds(50000));
    EXPECT_FALSE(factory.open(0)->isOpened()) << "only the camera number the file stands in for";
    auto device = factory.open(2);
    ASSERT_TRUE(device->isOpened());
    device->set(cv::CAP_PROP_FRAME_WIDTH, 128);
    device->set(cv::CAP_PROP_FRAME_HEIGHT, 96);

    cv::Mat frame;
    ASSERT_TRUE(device->read(frame));
    EXPECT_EQ(frame.size(), cv::Size(128, 96));
    EXPECT_EQ(number(frame), 0);
    // A reader that keeps up sees the frames in order.
    ASSERT_TRUE(device->read(frame));
    int last = number(frame);
    EXPECT_GE(last, 1);
    // One that falls behind gets the frame of the moment: the ones it missed are gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(device->read(frame));
    const int after_pause = number(frame);
    EXPECT_TRUE(after_pause >= last + 3 || after_pause < last) << last << " then " << after_pause;
    // The end of the file is no end of the camera: it plays from its start again.
    bool started_again = false;
    for (int i = 0; i < 3 * kFrames && !started_again; ++i) {
        last = number(frame);
        ASSERT_TRUE(device->read(frame)) << "read " << i;
        started_again = number(frame) < last;
    }
    EXPECT_TRUE(started_again);
}

TEST_F(NumberedVideo, SaysWhyAFileCannotBePlayed) {
    const std::string text = path_ + ".txt";
    std::ofstream(text) << "no video\n";
    EXPECT_EQ(VideoPlaybackFactory::unplayable(path_), std::nullopt);
    EXPECT_EQ(VideoPlaybackFactory::unplayable(path_ + ".missing"), "No such file or directory");
    EXPECT_EQ(VideoPlaybackFactory::unplayable(fs::temp_directory_path().string()), "not a regular file");
    EXPECT_EQ(VideoPlaybackFactory::unplayable(text), "no video frame can be read from it");
    fs::remove(text);
}

}  // namespace
}  // namespace vexmoro
