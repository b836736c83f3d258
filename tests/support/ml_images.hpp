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

// A 640x480 blue-green-red scene as a camera sees it: the astronaut 480 pixels high on grey, her
// picture's left side at `left` (cut by the scene's edges where it reaches past them); empty when
// the photograph is missing.
inline cv::Mat astronaut_scene(int left = 80) {
    cv::Mat rgb = astronaut_photo(), bgr, sized;
    if (rgb.empty()) return {};
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    cv::resize(bgr, sized, {480, 480}, 0, 0, cv::INTER_AREA);
    cv::Mat scene(480, 640, CV_8UC3, cv::Scalar(128, 128, 128));
    const cv::Rect placed = cv::Rect(left, 0, 480, 480) & cv::Rect(0, 0, 640, 480);
    sized(placed - cv::Point(left, 0)).copyTo(scene(placed));
    return scene;
}

}  // namespace vexmoro::test_images
