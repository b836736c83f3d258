#include "tools/camera.hpp"

#include <algorithm>
#include <array>
#include <iostream>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "tools/config.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VEXMORO_MIRROR_SSSE3 1
#endif

namespace vexmoro {

namespace {

// A capture device that is OpenCV's VideoCapture; `pace` holds file playback to a camera's rate.
class OpenCvDevice : public CaptureDevice {
public:
    explicit OpenCvDevice(std::unique_ptr<cv::VideoCapture> cap, std::chrono::microseconds pace = {})
        : cap_(std::move(cap)), pace_(pace) {}
    bool isOpened() const override { return cap_ && cap_->isOpened(); }
    bool read(cv::Mat& frame) override {
        if (pace_.count() > 0) {
            auto now = std::chrono::steady_clock::now();
            if (next_ > now) std::this_thread::sleep_until(next_);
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

#ifdef VEXMORO_MIRROR_SSSE3
// Left-right mirror of a 3-channel 8-bit frame, 16 pixels at a time; the same pixels as
// cv::flip(image, out, 1), about three times faster, which matters on the capture thread.
__attribute__((target("ssse3"))) void mirror_bgr_ssse3(const cv::Mat& src, cv::Mat& dst) {
    // Masks: byte k of output block `ob` (of three 16-byte blocks) takes byte `src % 16` of input
    // block `src / 16`, where src is that channel of the mirrored pixel; 0x80 selects nothing.
    alignas(16) static const auto masks = [] {
        std::array<std::array<std::array<signed char, 16>, 3>, 3> m{};
        for (int ob = 0; ob < 3; ++ob)
            for (int ib = 0; ib < 3; ++ib)
                for (int k = 0; k < 16; ++k) {
                    int b = ob * 16 + k, pixel = b / 3, channel = b % 3;
                    int from = 3 * (15 - pixel) + channel;
                    m[ob][ib][k] = from / 16 == ib ? static_cast<signed char>(from % 16) : static_cast<signed char>(0x80);
                }
        return m;
    }();
    __m128i mask[3][3];
    for (int ob = 0; ob < 3; ++ob)
        for (int ib = 0; ib < 3; ++ib) mask[ob][ib] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks[ob][ib].data()));
    dst.create(src.size(), src.type());
    const int w = src.cols;
    for (int y = 0; y < src.rows; ++y) {
        const uchar* in = src.ptr<uchar>(y);
        uchar* out = dst.ptr<uchar>(y);
        int x = 0;
        for (; x + 16 <= w; x += 16) {
            const uchar* from = in + 3 * x;
            uchar* to = out + 3 * (w - x - 16);
            __m128i i0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            __m128i i1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
            __m128i i2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
            for (int ob = 0; ob < 3; ++ob) {
                __m128i o = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(i0, mask[ob][0]), _mm_shuffle_epi8(i1, mask[ob][1])),
                                         _mm_shuffle_epi8(i2, mask[ob][2]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * ob), o);
            }
        }
        for (; x < w; ++x) {
            const uchar* p = in + 3 * x;
            uchar* q = out + 3 * (w - 1 - x);
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
        }
    }
}

#endif

}  // namespace

cv::Mat mirror(const cv::Mat& image) {
    cv::Mat mirrored;
#ifdef VEXMORO_MIRROR_SSSE3
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3 && image.type() == CV_8UC3 && image.cols >= 16) {
        mirror_bgr_ssse3(image, mirrored);
        return mirrored;
    }
#endif
    cv::flip(image, mirrored, 1);
    return mirrored;
}

namespace {

std::mutex instance_mutex;
std::unique_ptr<Camera> instance;
std::shared_ptr<CaptureFactory> instance_factory;

void put_white(cv::Mat& image, const std::string& text, cv::Point origin, double scale) {
    cv::putText(image, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(255, 255, 255), 1, cv::LINE_AA);
}

}  // namespace

std::unique_ptr<CaptureDevice> OpenCvCaptureFactory::open(int index) {
    return std::make_unique<OpenCvDevice>(std::make_unique<cv::VideoCapture>(index, cv::CAP_V4L2));
}

VideoFileCaptureFactory::VideoFileCaptureFactory(std::chrono::microseconds frame_interval)
    : frame_interval_(frame_interval) {}

void VideoFileCaptureFactory::add_source(int index, std::string path) {
    sources_.emplace_back(index, std::move(path));
}

std::unique_ptr<CaptureDevice> VideoFileCaptureFactory::open(int index) {
    for (const auto& [i, path] : sources_) {
        if (i != index) continue;
        auto cap = std::make_unique<cv::VideoCapture>();
        if (path.find('%') != std::string::npos)
            cap->open(path, cv::CAP_IMAGES);
        else
            cap->open(path, cv::CAP_FFMPEG);
        return std::make_unique<OpenCvDevice>(std::move(cap), frame_interval_);
    }
    return std::make_unique<OpenCvDevice>(nullptr);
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

Camera::Camera(std::shared_ptr<CaptureFactory> factory) : _factory(std::move(factory)) {
    _active = true;
    auto& config = Config::getinstance();
    _data = Value::map({{"pass", true},
                        {"camera_nr", config.get_data("general/camera/camera_nr")},
                        {"error_at_startup", false},
                        {"sources", Value::set()}});
    _cap = _factory->open(static_cast<int>(_data["camera_nr"].as_int()));
    _width = static_cast<int>(config.get_data("general/camera/camera_w").as_int());
    _height = static_cast<int>(config.get_data("general/camera/camera_h").as_int());
    _black_image = cv::Mat::zeros(_height, _width, CV_8UC3);
    _error_frame = create_error_frame();
    _start_capture();
}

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

cv::Mat Camera::create_error_frame() const {
    cv::Mat image = cv::Mat::zeros(_height, _width, CV_8UC3);
    put_white(image, "Error encountered when reading the camera.", {30, 85}, 0.8);
    put_white(image, "Please restart Vexmoro.", {30, 115}, 0.8);
    return image;
}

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
        _data["error_at_startup"] = true;
        _check_camera();
    }
}

void Camera::_check_camera() {
    if (_cap && _cap->isOpened()) {
        _data["pass"] = true;
        _pass = true;
        return;
    }
    _data["pass"] = false;
    _pass = false;
    std::vector<int> found;
    for (int index = 9; index >= 0; --index) _test_index(index, found);
    std::sort(found.begin(), found.end());
    ValueList items;
    for (int i : found) items.emplace_back(i);
    Value sources = Value::set(items);
    _data["sources"] = sources;
    std::cout << "Detected sources:  " << sources.repr() << std::endl;
    Config::getinstance().get_editor().update("general/camera/suggested_sources", Value::list(items));
    _draw_camera_sources();
}

void Camera::_test_index(int index, std::vector<int>& sources) {
    auto probe = _factory->open(index);
    if (probe->isOpened())
        sources.push_back(index);
    else
        std::cout << "Unable to open:  " << index << std::endl;
    probe->release();
}

void Camera::_draw_camera_sources() {
    const Value& sources = _data["sources"];
    if (sources.size() > 0) {
        std::string text = "Suggested camera numbers: ";
        bool first = true;
        for (const Value& index : sources.as_list()) {
            if (!first) text += ", ";
            text += index.str();
            first = false;
        }
        put_white(_black_image, text, {30, 60}, 0.6);
        put_white(_black_image, "Please press full stop and then a number shown above", {30, 85}, 0.6);
        put_white(_black_image, "to switch between cameras", {30, 110}, 0.6);
    } else {
        put_white(_black_image, "No cameras detected", {30, 50}, 0.6);
    }
}

cv::Mat Camera::_get_frame() {
    if (!_pass) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        _previous = Previous::black;
        return _black_image.clone();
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
            return mirror(image);
        }
        // A device that keeps failing may answer at once; pace the repeats like the black frames
        // instead of spinning a core.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return _previous_frame();
    } catch (const std::exception&) {
        _previous = Previous::error;
        return _error_frame.clone();
    }
}

cv::Mat Camera::_previous_frame() const {
    switch (_previous) {
        // Mirrored anew from the unmirrored original: the same picture as before, facing the same way.
        case Previous::camera: return mirror(_last_raw);
        case Previous::black: return _black_image.clone();
        case Previous::error: break;
    }
    return _error_frame.clone();
}

void Camera::_update_frame() {
    while (_active) {
        // Every frame is a new image, so whoever reads it may draw on it without touching the
        // camera's own images or the frames handed out before.
        cv::Mat frame = _get_frame();
        {
            std::lock_guard lock(_slot_mutex);
            _frame = std::move(frame);
            _new_frame = true;
        }
        _slot_cv.notify_all();
    }
    std::cout << "Reached Thread End" << std::endl;
}

CameraRead Camera::read() {
    std::unique_lock lock(_slot_mutex);
    _slot_cv.wait(lock, [this] { return _new_frame || !_active; });
    if (_new_frame) {
        _new_frame = false;
        return {std::move(_frame), _data};
    }
    // Closed: no frame will come any more; hand out the last picture again.
    lock.unlock();
    return {_pass ? _previous_frame() : _black_image.clone(), _data};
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
        _data["pass"] = true;
        _data["camera_nr"] = config.get_data("general/camera/camera_nr");
        _data["error_at_startup"] = false;
        _data["sources"] = Value::set();
        _pass = true;
        _cap = _factory->open(static_cast<int>(_data["camera_nr"].as_int()));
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
        bool in_sources = false;
        for (const Value& s : _data["sources"].as_list()) in_sources = in_sources || s.as_int() == n;
        if (n != _data["camera_nr"].as_int() && (!_data["error_at_startup"].as_bool() || in_sources)) {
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
        _data["pass"] = true;
        _pass = true;
        cv::Mat discard;
        readable = _cap->read(discard);
        if (!readable) {
            _data["pass"] = false;
            _pass = false;
        }
    }
    _data["camera_nr"] = index;
    // Only a camera that delivered is remembered for the next start; a dead index in the
    // configuration would greet the user with a black window every time.
    if (readable) Config::getinstance().get_editor().update("general/camera/camera_nr", index);
}

}  // namespace vexmoro
