#pragma once
// Files played as cameras, for tests and for trying the system without a webcam.
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/capture_device.hpp"

namespace vexmoro {

// Plays files as cameras: each index maps to a video file (FFV1 or PNG-in-AVI read back exactly)
// or an image-sequence pattern such as "dir/frame_%03d.png". Frames come at most one per
// `frame_interval`, like a live camera; an index without a file does not open. When a file runs
// out, reads fail, as with a camera that was unplugged.
class VideoFileCaptureFactory : public CaptureFactory {
public:
    explicit VideoFileCaptureFactory(std::chrono::microseconds frame_interval = std::chrono::milliseconds(33));
    void add_source(int index, std::string path);
    std::unique_ptr<CaptureDevice> open(int index) override;
    std::chrono::microseconds frame_interval() const override { return frame_interval_; }

private:
    std::chrono::microseconds frame_interval_;
    std::vector<std::pair<int, std::string>> sources_;
};

}  // namespace vexmoro
