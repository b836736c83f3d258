#pragma once
// A video file played as a live camera, for trying the system without a webcam: frames come at the
// file's own rate by the wall clock (a reader that falls behind gets the frame of that moment, the
// ones it missed are dropped, as a webcam drops them), the frames are scaled to the size the
// reader asks for, and the file starts again from its beginning when it ends.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "tools/capture_device.hpp"

namespace vexmoro {

class VideoPlaybackFactory : public CaptureFactory {
public:
    // `camera_nr`: the camera number the file stands in for; any other number opens nothing, so
    // choosing another camera in the window finds none.
    VideoPlaybackFactory(std::string path, int camera_nr);
    std::unique_ptr<CaptureDevice> open(int index) override;
    // The file's frame interval (30 frames per second when the file gives no usable rate).
    std::chrono::microseconds frame_interval() const override { return _interval; }

    // Why the file cannot be played (missing, not a regular file, no frame can be read from it),
    // or nothing when it can.
    static std::optional<std::string> unplayable(const std::string& path);

private:
    std::string _path;
    int _camera_nr;
    std::chrono::microseconds _interval;
};

}  // namespace vexmoro
