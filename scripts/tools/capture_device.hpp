#pragma once
// The seam through which the camera reaches capture devices, and the device for real cameras:
// OpenCV's capture on the Linux video back end (V4L2).
#include <chrono>
#include <memory>

#include <opencv2/core.hpp>

namespace cv {
class VideoCapture;
}

namespace vexmoro {

// One opened (or failed-to-open) capture device. The camera reaches every device through this
// seam, so tests can play a video file or an image sequence as a camera.
class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;
    virtual bool isOpened() const = 0;
    // Blocks for the next frame at the device's own pace; false when none can be read.
    virtual bool read(cv::Mat& frame) = 0;
    virtual bool set(int property, double value) = 0;
    virtual void release() = 0;
};

// Opens capture devices by camera index (0 to 9).
class CaptureFactory {
public:
    virtual ~CaptureFactory() = default;
    // Never null; a missing camera yields a device that is not open.
    virtual std::unique_ptr<CaptureDevice> open(int index) = 0;
    // The time between two frames of its cameras: a webcam's usual 30 frames per second unless a
    // factory knows better. Frames of the camera's own making, when none can be read, come no faster.
    virtual std::chrono::microseconds frame_interval() const { return std::chrono::microseconds(33333); }
};

// OpenCV's capture on the Linux video back end (V4L2).
class OpenCvCaptureFactory : public CaptureFactory {
public:
    std::unique_ptr<CaptureDevice> open(int index) override;
};

// A device reading from an OpenCV capture (null: one that is not open). With a `pace`, reads come
// at most one per pace, as from a live camera.
std::unique_ptr<CaptureDevice> opencv_device(std::unique_ptr<cv::VideoCapture> capture,
                                             std::chrono::microseconds pace = {});

}  // namespace vexmoro
