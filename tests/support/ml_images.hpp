#pragma once
// Real photographs from Debian packages that setup installs, read as red-green-blue frames.
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

namespace vexmoro::test_images {

inline cv::Mat read_rgb(std::initializer_list<const char*> candidates) {
    for (const char* path : candidates) {
        if (!std::filesystem::exists(path)) continue;
        cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR), rgb;
        if (bgr.empty()) continue;
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        return rgb;
    }
    return {};
}

// 640x480, one left hand, palm towards the camera (package opencv-doc).
inline cv::Mat hand_photo() {
    return read_rgb({"/usr/share/doc/opencv-doc/opencv4/html/handSrc.jpg",
                     "/usr/share/doc/opencv-doc/examples/data/handSrc.jpg"});
}

// 640x480 grey, a man standing in full view catching a ball, arms held out in front, a second
// man cut off at the right edge (package opencv-doc).
inline cv::Mat ball_catch_photo() { return read_rgb({"/usr/share/doc/opencv-doc/examples/data/basketball1.png"}); }

// 512x512, an astronaut from the waist up (package python3-skimage).
inline cv::Mat astronaut_photo() {
    return read_rgb({"/usr/lib/python3/dist-packages/skimage/data/astronaut.png"});
}

}  // namespace vexmoro::test_images
