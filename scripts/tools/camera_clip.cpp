/*
 * Records a gesture from one open device in two phases. Frames read during the countdown are only
 * shown and counted, to find the rate the video is written at; those of the fixed recording time
 * that follows are written as read. Both phases take each frame through the same step, which asks
 * for cancellation, reads and shows. Leaving early, by return or by exception, releases the device
 * and closes the window through a destructor, while the temporary file stays with the caller.
 */
#include "tools/camera_clip.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <ostream>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "common/errors.hpp"
#include "tools/mirror.hpp"
#include "tools/view.hpp"

namespace vexmoro {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kWindowName = "Vexmoro: recording a gesture";
constexpr int kEscape = 27;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The picture as the person sees themselves in the preview, with the seconds left before the
// recording, or a red mark while it records.
cv::Mat shown_picture(const cv::Mat& frame, int seconds_left) {
    cv::Mat shown = mirror(frame);
    if (seconds_left > 0) {
        const std::string text = std::to_string(seconds_left);
        // The point is the lower left corner of the text, so the offsets bring a single digit
        // roughly to the middle: in a 640 by 480 picture it starts at (290, 270).
        const cv::Point at(shown.cols / 2 - 30, shown.rows / 2 + 30);
        // The thick black strokes go first and the thinner white ones on top, which leaves an
        // outline readable on light and dark pictures.
        cv::putText(shown, text, at, cv::FONT_HERSHEY_SIMPLEX, 3, cv::Scalar(0, 0, 0), 8, cv::LINE_AA);
        cv::putText(shown, text, at, cv::FONT_HERSHEY_SIMPLEX, 3, cv::Scalar(255, 255, 255), 3, cv::LINE_AA);
    } else {
        cv::circle(shown, {30, 30}, 12, cv::Scalar(0, 0, 255), cv::FILLED, cv::LINE_AA);
    }
    return shown;
}

class Recording {
public:
    // Keeps a reference to `cancelled` and the bare window pointer, so both must outlive the
    // object. One frame is read here, so a dead camera fails before the countdown and frame() has
    // a size from the start.
    Recording(CaptureFactory& cameras, const CameraClipRequest& request, PreviewWindow* window,
              const std::function<bool()>& cancelled)
        : _camera(cameras.open(request.camera_nr)),
          _name("camera " + std::to_string(request.camera_nr)),
          _window(window),
          _cancelled(cancelled) {
        if (_camera->isOpened() && !request.size.empty()) {
            _camera->set(cv::CAP_PROP_FRAME_WIDTH, request.size.width);
            _camera->set(cv::CAP_PROP_FRAME_HEIGHT, request.size.height);
        }
        if (!_camera->isOpened() || !_camera->read(_frame) || _frame.empty()) {
            throw RuntimeError(_name + " gives no picture: connect it or choose another (--camera N), or record "
                                       "from a video file (--video FILE)");
        }
    }
    ~Recording() {
        _camera->release();
        if (_window) _window->destroy(kWindowName);
    }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // The next frame, shown; false when the recording is to end here.
    bool next(int seconds_left) {
        // Asked before the read, which can block for a frame.
        if (_cancelled()) return false;
        if (!_camera->read(_frame) || _frame.empty()) throw RuntimeError(_name + " stopped giving pictures");
        if (!_window) return true;
        _window->show(kWindowName, shown_picture(_frame, seconds_left));
        // Escape counts after the read, so the frame on show when it is pressed is not written.
        return _window->wait_key(1) != kEscape;
    }
    const cv::Mat& frame() const { return _frame; }

private:
    std::unique_ptr<CaptureDevice> _camera;
    std::string _name;
    PreviewWindow* _window;
    const std::function<bool()>& _cancelled;
    cv::Mat _frame;
};

}  // namespace

TemporaryVideo::TemporaryVideo() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexmoro-gesture-XXXXXX.avi").string();
    // The 4 is the length of ".avi", which must stay behind the replaced X's. The call creates the
    // file, reserving the name, and the descriptor can go because the writer opens the file by
    // path.
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) throw OSError("Cannot write " + pattern + ": " + std::strerror(errno));
    ::close(fd);
    _path = pattern;
}

TemporaryVideo::~TemporaryVideo() {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove(_path, ec);
}

bool record_camera_clip(CaptureFactory& cameras, const CameraClipRequest& request, const TemporaryVideo& into,
                        PreviewWindow* window, const std::function<bool()>& cancelled, std::ostream& out) {
    Recording recording(cameras, request, window, cancelled);
    out << "Recording from camera " << request.camera_nr << " starts in " << request.countdown_s
        << " s: hold up the hand" << std::endl;
    // The countdown also measures the camera's rate, which the video is written at: the rate the
    // gesture's timing is read from.
    const Clock::time_point countdown = Clock::now();
    Clock::time_point first_frame, last_frame;
    int frames = 0;
    int said = -1;
    for (double left = request.countdown_s; left > 0; left = request.countdown_s - seconds_since(countdown)) {
        // Rounded up, so 2.97 s left still shows 3 and the count ends on 1; `said` prints each
        // number once, not with every frame.
        const int whole = static_cast<int>(std::ceil(left));
        if (whole != said) out << whole << std::endl;
        said = whole;
        if (!recording.next(whole)) return false;
        last_frame = Clock::now();
        if (frames++ == 0) first_frame = last_frame;
    }
    const double between = std::chrono::duration<double>(last_frame - first_frame).count();
    // Frames are one more than the gaps between them: 91 frames over 3 s give 90 / 3 = 30. With
    // fewer than two frames there is no gap to measure, and the writer falls back to 1 frame per
    // second.
    const double rate = frames > 1 && between > 0 ? (frames - 1) / between : 0;
    cv::VideoWriter video(into.path(), cv::CAP_FFMPEG, cv::VideoWriter::fourcc('F', 'F', 'V', '1'),
                          std::max(1.0, std::round(rate)), recording.frame().size());
    if (!video.isOpened()) throw OSError("Cannot write " + into.path() + ": no lossless video encoder");
    out << "Recording for " << request.length_s << " s: make the gesture now" << std::endl;
    const Clock::time_point started = Clock::now();
    int recorded = 0;
    while (seconds_since(started) < request.length_s) {
        if (!recording.next(0)) return false;
        video.write(recording.frame());
        ++recorded;
    }
    // Closes the file before success is reported, so the caller can read a complete video.
    video.release();
    out << "Recorded " << recorded << " frames" << std::endl;
    return true;
}

}  // namespace vexmoro
