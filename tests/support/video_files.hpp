#pragma once
// Videos that program tests play to the built program in place of its camera (--video): written
// losslessly (FFV1) from frames made in the test, or read from the committed fixtures.
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>


namespace vexmoro::testing {

inline bool write_video(const std::string& path, const std::vector<cv::Mat>& frames, double fps) {
    if (frames.empty()) return false;
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('F', 'F', 'V', '1'), fps, frames.front().size());
    if (!writer.isOpened()) return false;
    for (const cv::Mat& frame : frames) writer.write(frame);
    return true;
}

// The frames of a committed fixture video, scaled to `size`.
inline std::vector<cv::Mat> fixture_frames(const std::string& relative, cv::Size size = {640, 480}) {
    cv::VideoCapture video(std::string(VEXMORO_FIXTURES) + "/" + relative);
    std::vector<cv::Mat> frames;
    for (cv::Mat frame; video.read(frame);) {
        cv::Mat scaled;
        cv::resize(frame, scaled, size, 0, 0, cv::INTER_LINEAR);
        frames.push_back(scaled);
    }
    return frames;
}

// The recorded swipe as a live scene at 10 fps: `empty` frames without a hand (the background of
// fixtures/customize/swipe_right.avi), then the hand comes up and holds for a second, swipes right
// (20 frames) and holds again for `held_after` frames.
inline bool write_swipe_scene(const std::string& path, int empty = 30, int held_after = 10) {
    const std::vector<cv::Mat> swipe = fixture_frames("customize/swipe_right.avi");
    if (swipe.size() != 20u) return false;
    const cv::Mat background(swipe.front().size(), swipe.front().type(),
                             cv::mean(swipe.front()(cv::Rect(0, 0, 40, 40))));
    std::vector<cv::Mat> scene(empty, background);
    scene.insert(scene.end(), 10, swipe.front());
    scene.insert(scene.end(), swipe.begin(), swipe.end());
    scene.insert(scene.end(), held_after, swipe.back());
    return write_video(path, scene, 10);
}

// A frame turned by `degrees` (counter-clockwise) about its centre, the edges repeated.
inline cv::Mat turned(const cv::Mat& frame, double degrees) {
    const cv::Mat rotation = cv::getRotationMatrix2D(cv::Point2f(frame.cols / 2.0f, frame.rows / 2.0f), degrees, 1.0);
    cv::Mat out;
    cv::warpAffine(frame, out, rotation, frame.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

}  // namespace vexmoro::testing
