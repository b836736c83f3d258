#pragma once
// A short video taken from a camera, for recording a gesture without a video file: a countdown in
// which the person gets ready, then a fixed time of the camera's frames, written without loss into
// a temporary file that goes when its owner does. The picture is shown (mirrored, as in the
// preview) in a window of its own while a display is there.
#include <functional>
#include <iosfwd>
#include <string>

#include <opencv2/core.hpp>

#include "tools/capture_device.hpp"

namespace vexmoro {

class PreviewWindow;

// A new, empty file in the temporary folder, removed with the object.
class TemporaryVideo {
public:
    TemporaryVideo();
    ~TemporaryVideo();
    TemporaryVideo(const TemporaryVideo&) = delete;
    TemporaryVideo& operator=(const TemporaryVideo&) = delete;
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

struct CameraClipRequest {
    int camera_nr = 0;
    cv::Size size;            // asked of the camera, as the running system asks it
    double countdown_s = 3;   // before the recording starts
    double length_s = 3;      // how long is recorded
};

// Records the camera into `into`: its frames as the camera gives them (not mirrored), at the rate
// it delivered them. Progress goes to `out`; `window` (may be null) shows the picture.
// `cancelled` is asked between frames (a stop signal, Esc in the window): then false is returned
// and the file holds nothing usable. RuntimeError naming the camera when it gives no picture.
bool record_camera_clip(CaptureFactory& cameras, const CameraClipRequest& request, const TemporaryVideo& into,
                        PreviewWindow* window, const std::function<bool()>& cancelled, std::ostream& out);

}  // namespace vexmoro
