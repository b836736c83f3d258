// A gesture recorded from a camera (here a video file played as the camera): after the countdown,
// the camera's own frames in order and facing as the camera gives them, at the rate it delivered
// them; the picture shown mirrored; a cancelled recording and a camera that gives no picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include <opencv2/videoio.hpp>

#include "common/errors.hpp"
#include "tools/camera_clip.hpp"
#include "tools/fake_window.hpp"
#include "tools/video_playback.hpp"

namespace vexmoro {
namespace {

namespace fs = std::filesystem;

// Frame i of the played file has its left half at grey level 5 * i and its right half black, so a
// frame tells which one it was and which way it faces.
class PlayedCamera : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = (fs::temp_directory_path() / ("vexmoro_clip_source_" + std::to_string(::getpid()) + ".avi")).string();
        cv::VideoWriter writer(source_, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('F', 'F', 'V', '1'), kFps,
                               cv::Size(64, 48));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < kFrames; ++i) {
            cv::Mat frame(48, 64, CV_8UC3, cv::Scalar::all(0));
            frame(cv::Rect(0, 0, 32, 48)).setTo(cv::Scalar::all(5 * (i + 1)));
            writer.write(frame);
        }
    }
    void TearDown() override { fs::remove(source_); }

    static int number(const cv::Mat& frame) { return frame.at<cv::Vec3b>(24, 8)[0] / 5 - 1; }
    static bool facing_as_the_camera(const cv::Mat& frame) {
        return frame.at<cv::Vec3b>(24, 8)[0] > 0 && frame.at<cv::Vec3b>(24, 56)[0] == 0;
    }

    static constexpr int kFrames = 50;
    static constexpr int kFps = 20;
    std::string source_;
};

TEST_F(PlayedCamera, RecordsTheCamerasFramesAfterTheCountdownAtItsRate) {
    VideoPlaybackFactory cameras(source_, 2);
    CameraClipRequest request;
    request.camera_nr = 2;
    request.countdown_s = 0.5;
    request.length_s = 1;
    auto shown = std::make_shared<testing::FakeWindowLog>();
    testing::FakeWindow window(shown);
    std::ostringstream out;
    std::string path;
    {
        TemporaryVideo clip;
        path = clip.path();
        ASSERT_TRUE(record_camera_clip(cameras, request, clip, &window, [] { return false; }, out));

        cv::VideoCapture video(clip.path());
        ASSERT_TRUE(video.isOpened());
        EXPECT_EQ(video.get(cv::CAP_PROP_FPS), kFps);
        std::vector<int> numbers;
        for (cv::Mat frame; video.read(frame);) {
            EXPECT_TRUE(facing_as_the_camera(frame)) << "frame " << numbers.size();
            numbers.push_back(number(frame));
        }
        // About a second of frames, one after the other, from after the countdown.
        ASSERT_GE(numbers.size(), 17u);
        EXPECT_LE(numbers.size(), 21u);
        EXPECT_GE(numbers.front(), 9);
        for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1) << i;
    }
    EXPECT_FALSE(fs::exists(path)) << "the temporary video goes with its owner";

    EXPECT_EQ(out.str().rfind("Recording from camera 2 starts in 0.5 s: hold up the hand\n1\n"
                              "Recording for 1 s: make the gesture now\nRecorded ", 0), 0u)
        << out.str();
    ASSERT_FALSE(shown->shown.empty());
    for (const cv::Mat& picture : shown->shown) EXPECT_FALSE(facing_as_the_camera(picture)) << "shown mirrored";
}

TEST_F(PlayedCamera, ACancelledRecordingOrAMissingCameraRecordsNothing) {
    VideoPlaybackFactory cameras(source_, 2);
    CameraClipRequest request;
    request.camera_nr = 2;
    request.countdown_s = 0.2;
    request.length_s = 1;
    std::ostringstream out;
    TemporaryVideo clip;
    int asked = 0;
    EXPECT_FALSE(record_camera_clip(cameras, request, clip, nullptr, [&] { return ++asked > 6; }, out));
    EXPECT_EQ(asked, 7);

    // Esc in the window cancels too.
    auto shown = std::make_shared<testing::FakeWindowLog>();
    shown->keys = {-1, 27};
    testing::FakeWindow window(shown);
    EXPECT_FALSE(record_camera_clip(cameras, request, clip, &window, [] { return false; }, out));
    EXPECT_EQ(shown->shown.size(), 2u);

    request.camera_nr = 3;
    try {
        record_camera_clip(cameras, request, clip, nullptr, [] { return false; }, out);
        FAIL() << "camera 3 gives nothing";
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(e.what(), "camera 3 gives no picture: connect it or choose another (--camera N), or record "
                               "from a video file (--video FILE)");
    }
}

}  // namespace
}  // namespace vexmoro
