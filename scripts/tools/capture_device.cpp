/*
 * Wraps OpenCV's capture as a capture device and opens cameras by index through V4L2. A null
 * capture behaves as a device that is not open: reads and settings return false, and release does
 * nothing.
 */
#include "tools/capture_device.hpp"

#include <algorithm>
#include <thread>
#include <utility>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/videoio.hpp>

namespace vexmoro {

namespace {

class OpenCvDevice : public CaptureDevice {
public:
    OpenCvDevice(std::unique_ptr<cv::VideoCapture> cap, std::chrono::microseconds pace)
        : cap_(std::move(cap)), pace_(pace) {}
    bool isOpened() const override { return cap_ && cap_->isOpened(); }
    bool read(cv::Mat& frame) override {
        if (pace_.count() > 0) {
            auto now = std::chrono::steady_clock::now();
            if (next_ > now) std::this_thread::sleep_until(next_);
            // Counting from the due time keeps the pace even, and from now after a late call, so
            // no burst makes up for lost time. With a 40 ms pace and a read due at 100, a call at
            // 90 waits and sets 140; a call at 250 sets 290.
            next_ = std::max(next_, now) + pace_;
        }
        return cap_ && cap_->read(frame);
    }
    bool set(int property, double value) override { return cap_ && cap_->set(property, value); }
    void release() override {
        if (cap_) cap_->release();
    }

private:
    std::unique_ptr<cv::VideoCapture> cap_;
    std::chrono::microseconds pace_;
    std::chrono::steady_clock::time_point next_{};
};

}  // namespace

std::unique_ptr<CaptureDevice> opencv_device(std::unique_ptr<cv::VideoCapture> capture,
                                             std::chrono::microseconds pace) {
    return std::make_unique<OpenCvDevice>(std::move(capture), pace);
}

std::unique_ptr<CaptureDevice> OpenCvCaptureFactory::open(int index) {
    // OpenCV warns about every index without a camera, and the camera probes ten of them; the
    // camera's own lines say which could not be opened. Its errors still show.
    const auto previous = cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    // The log level is process-wide, so it is lowered only around this open and then put back.
    auto capture = std::make_unique<cv::VideoCapture>(index, cv::CAP_V4L2);
    cv::utils::logging::setLogLevel(previous);
    return opencv_device(std::move(capture));
}

}  // namespace vexmoro
