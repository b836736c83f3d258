#include "tools/camera.hpp"

#include <algorithm>
#include <iostream>

#include <opencv2/videoio.hpp>

#include "tools/camera_notice_frames.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {

std::mutex instance_mutex;
std::unique_ptr<Camera> instance;
std::shared_ptr<CaptureFactory> instance_factory;

}  // namespace

cv::Size configured_camera_size() {
    Config& config = Config::getinstance();
    const auto width = config.get_data("general/camera/camera_w").as_int_in(32, 7680);
    const auto height = config.get_data("general/camera/camera_h").as_int_in(24, 4320);
    return cv::Size(static_cast<int>(width), static_cast<int>(height));
}

Camera& Camera::getinstance() {
    std::lock_guard lock(instance_mutex);
    if (!instance) {
        auto factory = instance_factory ? instance_factory : std::make_shared<OpenCvCaptureFactory>();
        instance = std::make_unique<Camera>(factory);
    }
    return *instance;
}

void Camera::set_capture_factory(std::shared_ptr<CaptureFactory> factory) {
    std::lock_guard lock(instance_mutex);
    instance_factory = std::move(factory);
}

std::shared_ptr<CaptureFactory> Camera::capture_factory() {
    std::lock_guard lock(instance_mutex);
    if (instance) return instance->_factory;
    return instance_factory ? instance_factory : std::make_shared<OpenCvCaptureFactory>();
}

Camera::Camera(std::shared_ptr<CaptureFactory> factory)
    : _factory(std::move(factory)), _failure_interval(_factory->frame_interval()) {
    _active = true;
    auto& config = Config::getinstance();
    _state = CameraState{};
    _state.camera_nr = static_cast<int>(config.get_data("general/camera/camera_nr").as_int());
    _cap = _factory->open(_state.camera_nr);
    const cv::Size size = configured_camera_size();
    _width = size.width;
    _height = size.height;
    _black_image = cv::Mat::zeros(_height, _width, CV_8UC3);
    _error_frame = create_error_frame();
    _start_capture();
}

void Camera::_publish() { _pass = _state.pass; }

void Camera::_start_capture() {
    set_camera_properties();
    check_startup();
    set_camera_properties();
    _active = true;  // only now: a failed start-up check leaves a reopened camera closed
    _get_frame();  // never handed out; it primes the previous frame
    {
        std::lock_guard lock(_slot_mutex);
        _frame.release();
        _new_frame = false;
    }
    _thread = std::thread([this] { _update_frame(); });
}

Camera::~Camera() {
    // A camera dropped without close() (tests, failed start) still stops its thread.
    _active = false;
    _slot_cv.notify_all();
    if (_thread.joinable()) _thread.join();
    if (_cap) _cap->release();
}

cv::Mat Camera::create_error_frame() const { return make_error_frame(_width, _height); }

void Camera::set_camera_properties() {
    _cap->set(cv::CAP_PROP_FRAME_WIDTH, _width);
    _cap->set(cv::CAP_PROP_FRAME_HEIGHT, _height);
}

void Camera::check_startup() {
    cv::Mat discard;
    if (_cap->read(discard)) {
        std::cout << "Successfully read camera at startup" << std::endl;
    } else {
        std::cout << "Error: could not read camera at startup. Checking cameras..." << std::endl;
        _state.error_at_startup = true;
        _publish();
        _check_camera();
    }
}

void Camera::_check_camera() {
    if (_cap && _cap->isOpened()) {
        _state.pass = true;
        _publish();
        return;
    }
    _state.pass = false;
    _publish();
    std::vector<int> found;
    for (int index = 9; index >= 0; --index) _test_index(index, found);
    std::sort(found.begin(), found.end());
    _state.sources = found;
    _publish();
    ValueList items(found.begin(), found.end());
    std::cout << "Detected sources:  " << Value::set(items).repr() << std::endl;
    _say_what_to_do(found);
    Config::getinstance().get_editor().update("general/camera/suggested_sources", Value::list(items));
    _draw_camera_sources();
}

void Camera::_say_what_to_do(const std::vector<int>& found) const {
    if (found.empty()) {
        std::cerr << "No camera answers at indexes 0 to 9: connect a camera; meanwhile the program runs on without "
                     "one (voice commands still work)"
                  << std::endl;
        return;
    }
    std::string indexes;
    for (int index : found) indexes += (indexes.empty() ? "" : ", ") + std::to_string(index);
    std::cerr << "Camera " << _state.camera_nr << " cannot be read; cameras answer at " << indexes
              << ": press \".\" and then one of these numbers in the preview window to use it" << std::endl;
}

void Camera::_test_index(int index, std::vector<int>& sources) {
    auto probe = _factory->open(index);
    if (probe->isOpened())
        sources.push_back(index);
    else
        std::cout << "Unable to open:  " << index << std::endl;
    probe->release();
}

void Camera::_draw_camera_sources() { draw_camera_sources(_black_image, _state.sources); }

std::pair<cv::Mat, bool> Camera::_get_frame() {
    // Without a camera this comes 30 times a second: a copy of the picture each time was most of
    // what the program then did.
    if (!_pass) {
        _previous = Previous::black;
        return {_black_image, false};
    }
    try {
        cv::Mat image;
        bool ok = false;
        {
            std::lock_guard lock(_cap_mutex);
            if (_cap && _cap->isOpened()) ok = _cap->read(image);
        }
        if (ok && !image.empty()) {
            _last_raw = image;
            _previous = Previous::camera;
            return {mirror(image), true};
        }
        return {_previous_frame(), false};
    } catch (const std::exception&) {
        _previous = Previous::error;
        return {_error_frame.clone(), false};
    }
}

cv::Mat Camera::_previous_frame() const {
    switch (_previous) {
        // Mirrored anew from the unmirrored original: the same picture as before, facing the same way.
        case Previous::camera: return mirror(_last_raw);
        case Previous::black: return _black_image;
        case Previous::error: break;
    }
    return _error_frame.clone();
}

void Camera::_update_frame() {
    while (_active) {
        const auto started = std::chrono::steady_clock::now();
        // Every frame but the black notice picture is a new image, so whoever reads it may draw on
        // it without touching the camera's own images or the frames handed out before.
        auto [frame, delivered] = _get_frame();
        {
            std::lock_guard lock(_slot_mutex);
            _frame = std::move(frame);
            _delivered = delivered;
            _new_frame = true;
        }
        _slot_cv.notify_all();
        // Without a camera image (no camera, or one whose reads fail, maybe at once) the frames of
        // our own making come at the camera's rate, not as fast as the loop can go: the frame loop
        // and the view wake for each of them.
        if (!delivered) {
            std::unique_lock lock(_slot_mutex);
            _slot_cv.wait_until(lock, started + _failure_interval, [this] { return !_active; });
        }
    }
    std::cout << "Reached Thread End" << std::endl;
}

CameraRead Camera::read() {
    std::unique_lock lock(_slot_mutex);
    _slot_cv.wait(lock, [this] { return _new_frame || !_active; });
    if (_new_frame) {
        _new_frame = false;
        return {std::move(_frame), _state, _delivered};
    }
    // Closed: no frame will come any more; hand out the last picture again.
    lock.unlock();
    return {_pass ? _previous_frame() : _black_image.clone(), _state, false};
}

void Camera::close() {
    _active = false;
    _slot_cv.notify_all();
    if (_thread.joinable()) _thread.join();
    std::cout << "Thread Alive:  " << (_thread.joinable() ? "True" : "False") << std::endl;
    Config::getinstance().get_editor().save_if_modified();
    std::lock_guard lock(_cap_mutex);
    if (_cap) _cap->release();
}

void Camera::reopen() {
    if (_active) return;
    if (_thread.joinable()) _thread.join();
    auto& config = Config::getinstance();
    {
        std::lock_guard lock(_cap_mutex);
        _state = CameraState{};
        _state.camera_nr = static_cast<int>(config.get_data("general/camera/camera_nr").as_int());
        _publish();
        _cap = _factory->open(_state.camera_nr);
    }
    _black_image = cv::Mat::zeros(_height, _width, CV_8UC3);
    _last_raw.release();  // no picture of the earlier session is repeated
    _previous = Previous::error;
    _start_capture();
}

bool Camera::change_camera(int index) {
    if (index == -1) return false;
    if (index >= '0' && index <= '9') {
        int n = index - '0';
        std::cout << "INDEX:  " << n << std::endl;
        const bool in_sources = std::find(_state.sources.begin(), _state.sources.end(), n) != _state.sources.end();
        if (n != _state.camera_nr && (!_state.error_at_startup || in_sources)) {
            init_new_camera(n);
            return true;
        }
        return false;
    }
    return index == '.';
}

void Camera::init_new_camera(int index) {
    bool readable = false;
    {
        std::lock_guard lock(_cap_mutex);
        if (_cap) _cap->release();
        _cap = _factory->open(index);
        set_camera_properties();
        _state.pass = true;
        _publish();
        cv::Mat discard;
        readable = _cap->read(discard);
        if (!readable) {
            _state.pass = false;
            _publish();
        }
    }
    _state.camera_nr = index;
    _publish();
    // Only a camera that delivered is remembered for the next start; a dead index in the
    // configuration would greet the user with a black window every time.
    if (readable) Config::getinstance().get_editor().update("general/camera/camera_nr", index);
}

}  // namespace vexmoro
