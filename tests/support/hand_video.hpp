#pragma once
// The committed hand video (fixtures/hand/hand_moving.avi, made by make_hand_video.cpp beside it):
// a right hand, palm to the camera once mirrored, moves from left to right and grows a little
// (frames 0-23), then pushes towards the camera (24-29). Frames come back at 640x480.
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace vexmoro::testing {

inline std::vector<cv::Mat> hand_video_frames() {
    cv::VideoCapture video(std::string(VEXMORO_FIXTURES) + "/hand/hand_moving.avi");
    std::vector<cv::Mat> frames;
    for (cv::Mat f; video.read(f);) {
        cv::Mat big;
        cv::resize(f, big, cv::Size(640, 480), 0, 0, cv::INTER_LINEAR);
        frames.push_back(big);
    }
    return frames;
}

}  // namespace vexmoro::testing
