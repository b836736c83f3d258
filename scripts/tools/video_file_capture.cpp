/*
 * Turns a camera index into an OpenCV reader of the file registered for it, paced by the factory's
 * frame interval.
 */
#include "tools/video_file_capture.hpp"

#include <opencv2/videoio.hpp>

namespace vexmoro {

VideoFileCaptureFactory::VideoFileCaptureFactory(std::chrono::microseconds frame_interval)
    : frame_interval_(frame_interval) {}

void VideoFileCaptureFactory::add_source(int index, std::string path) {
    sources_.emplace_back(index, std::move(path));
}

std::unique_ptr<CaptureDevice> VideoFileCaptureFactory::open(int index) {
    // The first source added for an index wins; a later one with the same index is never reached.
    for (const auto& [i, path] : sources_) {
        if (i != index) continue;
        auto cap = std::make_unique<cv::VideoCapture>();
        if (path.find('%') != std::string::npos)
            cap->open(path, cv::CAP_IMAGES);
        else
            cap->open(path, cv::CAP_FFMPEG);
        return opencv_device(std::move(cap), frame_interval_);
    }
    return opencv_device(nullptr);
}

}  // namespace vexmoro
