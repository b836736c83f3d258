#pragma once
// The process-wide webcam: a capture thread that keeps the newest mirrored frame, its state handed
// out with every frame, the frames of our own making when no image can be had (no faster than the
// camera's own frames), the probe for cameras that answer and switching cameras by key code.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "common/value.hpp"
#include "tools/camera_status.hpp"
#include "tools/capture_device.hpp"
#include "tools/mirror.hpp"
#include "tools/video_file_capture.hpp"

namespace vexmoro {

// The frame size of the configuration, "general/camera/camera_w" by "general/camera/camera_h",
// which the camera asks for, the pictures are scaled to and the preview shows. Each is a whole
// number from 32 by 24 (below which nothing in the picture can be recognised) to 7680 by 4320
// (8K, the largest picture a camera delivers); ValueError naming the setting and the range
// otherwise, before a picture of that size is made.
cv::Size configured_camera_size();

// The camera's frame and its state when the frame was handed out.
struct CameraRead {
    cv::Mat frame;
    CameraState status;
    // The capture device delivered this image in this cycle. False for frames of the camera's own
    // making and for a previous frame repeated because a read failed: nothing new to look at.
    bool delivered = false;
};

class Camera {
public:
    // The single camera of the process, built on first request with the capture factory given to
    // set_capture_factory (OpenCV's by default). A failed construction stores nothing, so the next
    // request tries again; close() does not remove the instance.
    static Camera& getinstance();
    // Chooses the devices the single instance will use; only before its first request.
    static void set_capture_factory(std::shared_ptr<CaptureFactory> factory);
    // The devices chosen with set_capture_factory (OpenCV's by default), for other parts that open
    // a camera of their own, such as a calibration window.
    static std::shared_ptr<CaptureFactory> capture_factory();

    // Reads the configuration, opens "general/camera/camera_nr", checks the start-up read (and
    // probes cameras when it fails) and starts the capture thread.
    explicit Camera(std::shared_ptr<CaptureFactory> factory = std::make_shared<OpenCvCaptureFactory>());
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Waits for a frame produced since the previous read and returns it with the camera's state.
    // The frame is the caller's to draw on, except the black notice picture shown while no camera
    // can be read: that one is the camera's own, handed out again on every frame without a copy,
    // and is drawn on only in a copy (the preview does so). After close() it returns at once with a
    // copy of the last frame.
    CameraRead read();
    // Stops the capture thread, saves the configuration and releases the capture.
    void close();
    // True from close() until reopen().
    bool closed() const { return !_active; }
    // After close(): opens the configured camera again and restarts the capture thread, so a
    // system started again after a stop gets new frames. Does nothing while open.
    void reopen();
    // Handles a key code from the preview window: a digit switches to that camera when allowed,
    // the full stop ends choosing. True when switched or full stop.
    bool change_camera(int index);
    void init_new_camera(int index);

    // The state now (a switch of camera changes it).
    const CameraState& state() const { return _state; }
    const cv::Mat& black_image() const { return _black_image; }
    const cv::Mat& error_frame() const { return _error_frame; }
    int width() const { return _width; }
    int height() const { return _height; }

    cv::Mat create_error_frame() const;

private:
    void set_camera_properties();
    // The start-up check, a first frame that primes the previous frame, and the capture thread.
    void _start_capture();
    void check_startup();
    void _check_camera();
    void _test_index(int index, std::vector<int>& sources);
    // One console line after a failed start: the cameras found, and what the user can do.
    void _say_what_to_do(const std::vector<int>& found) const;
    void _draw_camera_sources();
    // One frame, and whether the device delivered it (see CameraRead).
    std::pair<cv::Mat, bool> _get_frame();
    void _update_frame();
    // Gives the capture thread its copy of "pass".
    void _publish();

    std::shared_ptr<CaptureFactory> _factory;
    std::atomic<bool> _active{true};
    CameraState _state;
    // Mirrors "pass" for the capture thread, which never touches the state itself.
    std::atomic<bool> _pass{true};
    // Frames that the device did not deliver come no faster than this.
    std::chrono::microseconds _failure_interval;
    std::unique_ptr<CaptureDevice> _cap;
    std::mutex _cap_mutex;  // one capture read, or one whole switch, at a time
    int _width = 0;
    int _height = 0;
    // Never changed once a frame showed it: a new start makes a new one.
    cv::Mat _black_image;
    cv::Mat _error_frame;

    cv::Mat _previous_frame() const;

    // What the previous frame was, repeated when a read fails: the last image the device delivered
    // (kept unmirrored), the black frame, or the error frame (also when there was none yet). Only the
    // capture thread (and the constructor before it starts) touches these.
    enum class Previous { error, black, camera };
    Previous _previous = Previous::error;
    cv::Mat _last_raw;
    // Hand-over slot: the newest frame and its flag change together.
    std::mutex _slot_mutex;
    std::condition_variable _slot_cv;
    cv::Mat _frame;
    bool _delivered = false;
    bool _new_frame = false;
    std::thread _thread;
};

}  // namespace vexmoro
