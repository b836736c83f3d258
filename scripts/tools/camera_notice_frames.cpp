/*
 * Draws the camera's notices as white text at fixed pixel positions, whatever the size of the
 * frame. One function makes a new frame, the other draws onto the caller's, adding to what is
 * already there.
 */
#include "tools/camera_notice_frames.hpp"

#include <string>

#include <opencv2/imgproc.hpp>

namespace vexmoro {

namespace {

void put_white(cv::Mat& image, const std::string& text, cv::Point origin, double scale) {
    cv::putText(image, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(255, 255, 255), 1, cv::LINE_AA);
}

}  // namespace

cv::Mat make_error_frame(int width, int height) {
    // OpenCV takes rows before columns, hence height first.
    cv::Mat image = cv::Mat::zeros(height, width, CV_8UC3);
    put_white(image, "Error encountered when reading the camera.", {30, 85}, 0.8);
    put_white(image, "Please restart Vexmoro.", {30, 115}, 0.8);
    return image;
}

void draw_camera_sources(cv::Mat& black_image, const std::vector<int>& sources) {
    // Without a camera to switch to, the key instructions are left out.
    if (sources.empty()) {
        put_white(black_image, "No cameras detected", {30, 50}, 0.6);
        return;
    }
    std::string text = "Suggested camera numbers: ";
    // Sources 0 and 2 become "0, 2".
    for (std::size_t i = 0; i < sources.size(); ++i) text += (i ? ", " : "") + std::to_string(sources[i]);
    put_white(black_image, text, {30, 60}, 0.6);
    put_white(black_image, "Please press full stop and then a number shown above", {30, 85}, 0.6);
    put_white(black_image, "to switch between cameras", {30, 110}, 0.6);
}

}  // namespace vexmoro
