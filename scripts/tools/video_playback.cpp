#include "tools/video_playback.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace vexmoro {

namespace {

using Clock = std::chrono::steady_clock;

// Video files only: the other back ends would take an image, a pattern or a device for a camera.
bool open_file(cv::VideoCapture& capture, const std::string& path) { return capture.open(path, cv::CAP_FFMPEG); }

std::chrono::microseconds interval_of(const std::string& path) {
    cv::VideoCapture capture;
    const double rate = open_file(capture, path) ? capture.get(cv::CAP_PROP_FPS) : 0;
    // A file without a usable rate (an image, a broken header) plays as a webcam would.
    if (!(rate >= 1 && rate <= 1000)) return std::chrono::microseconds(33333);
    return std::chrono::microseconds(static_cast<int64_t>(1e6 / rate));
}

class PlayedVideo : public CaptureDevice {
public:
    PlayedVideo(std::string path, std::chrono::microseconds interval) : _path(std::move(path)), _interval(interval) {
        open_file(_capture, _path);
    }
    bool isOpened() const override { return _capture.isOpened(); }

    bool read(cv::Mat& frame) override {
        if (!_capture.isOpened()) return false;
        const auto now = Clock::now();
        if (!_started) {
            _started = true;
            _start = now;
        }
        const int64_t due = (now - _start) / _interval;  // the frame showing at this moment
        if (_position > due) std::this_thread::sleep_until(_start + _position * _interval);
        for (; _position < due; ++_position) {
            if (!_capture.grab()) return _rewind() && _read_next(frame);
        }
        if (_read_next(frame)) return true;
        return _rewind() && _read_next(frame);
    }

    bool set(int property, double value) override {
        if (property == cv::CAP_PROP_FRAME_WIDTH) _size.width = static_cast<int>(value);
        else if (property == cv::CAP_PROP_FRAME_HEIGHT) _size.height = static_cast<int>(value);
        else return false;
        return true;
    }

    void release() override { _capture.release(); }

private:
    bool _read_next(cv::Mat& frame) {
        cv::Mat image;
        if (!_capture.read(image) || image.empty()) return false;
        ++_position;
        if (_size.width > 0 && _size.height > 0 && image.size() != _size) {
            cv::resize(image, frame, _size, 0, 0, cv::INTER_LINEAR);
        } else {
            frame = image;
        }
        return true;
    }

    // The file ended: it plays again from its first frame, due now.
    bool _rewind() {
        _capture.release();
        open_file(_capture, _path);
        _start = Clock::now();
        _position = 0;
        return _capture.isOpened();
    }

    std::string _path;
    std::chrono::microseconds _interval;
    cv::VideoCapture _capture;
    cv::Size _size;
    bool _started = false;
    Clock::time_point _start;
    int64_t _position = 0;  // the file's next frame
};

}  // namespace

VideoPlaybackFactory::VideoPlaybackFactory(std::string path, int camera_nr)
    : _path(std::move(path)), _camera_nr(camera_nr), _interval(interval_of(_path)) {}

std::unique_ptr<CaptureDevice> VideoPlaybackFactory::open(int index) {
    if (index != _camera_nr) return opencv_device(nullptr);
    return std::make_unique<PlayedVideo>(_path, _interval);
}

std::optional<std::string> VideoPlaybackFactory::unplayable(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec) return std::string(std::strerror(ec.value()));
    // A device or a pipe would be read as a camera of its own, or block.
    if (!std::filesystem::is_regular_file(status)) return std::string("not a regular file");
    // The library's own complaints about a file it cannot read would only repeat the reason.
    const auto level = cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    cv::VideoCapture capture;
    cv::Mat frame;
    const bool readable = open_file(capture, path) && capture.read(frame) && !frame.empty();
    cv::utils::logging::setLogLevel(level);
    if (!readable) return std::string("no video frame can be read from it");
    return std::nullopt;
}

}  // namespace vexmoro
