// The whole program on a real X display with the hands: the shipped data folder started in the hand
// mouse mode, the recorded hand video played as the camera, the real hand module and the X11 back
// end. The palm must move the real cursor, and a push towards the camera must click it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "common/clock.hpp"
#include "platform/platform.hpp"
#include "support/data_root.hpp"
#include "support/hand_video.hpp"
#include "tools/camera.hpp"
#include "vexmoro_api.hpp"

// Last: X11 defines macros (None, Bool) that the project headers must not see.
#include <X11/Xlib.h>

#include "platform/private_x_server.hpp"

namespace vexmoro {
namespace {

using namespace std::chrono_literals;

int pointer_x(Display* display) {
    Window root, child;
    int root_x = -1, root_y, win_x, win_y;
    unsigned mask;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &win_x, &win_y, &mask);
    return root_x;
}

// Lets the camera read one more frame each time the test allows it, so that every frame of the
// program is the next frame of the video however slow the machine is; opened, it lets all through.
class Turnstile {
public:
    void allow(int frames = 1) {
        std::lock_guard lock(m_);
        permits_ += frames;
        cv_.notify_all();
    }
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    bool pass() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return open_ || permits_ > 0; });
        if (open_) return false;
        --permits_;
        return true;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int permits_ = 0;
    bool open_ = false;
};

class SteppedVideo : public CaptureDevice {
public:
    SteppedVideo(std::vector<cv::Mat> frames, std::shared_ptr<Turnstile> gate)
        : frames_(std::move(frames)), gate_(std::move(gate)) {}
    bool isOpened() const override { return opened_; }
    bool read(cv::Mat& frame) override {
        if (!gate_->pass()) std::this_thread::sleep_for(10ms);  // let through: the last frame again
        frame = frames_[std::min(next_, frames_.size() - 1)].clone();
        ++next_;
        return opened_;
    }
    bool set(int, double) override { return true; }
    void release() override { opened_ = false; }

private:
    std::vector<cv::Mat> frames_;
    std::shared_ptr<Turnstile> gate_;
    std::size_t next_ = 0;
    bool opened_ = true;
};

class NoCamera : public CaptureDevice {
public:
    bool isOpened() const override { return false; }
    bool read(cv::Mat&) override { return false; }
    bool set(int, double) override { return false; }
    void release() override {}
};

class SteppedVideoFactory : public CaptureFactory {
public:
    SteppedVideoFactory(std::vector<cv::Mat> frames, std::shared_ptr<Turnstile> gate)
        : frames_(std::move(frames)), gate_(std::move(gate)) {}
    std::unique_ptr<CaptureDevice> open(int index) override {
        if (index != 0) return std::make_unique<NoCamera>();
        return std::make_unique<SteppedVideo>(frames_, gate_);
    }

private:
    std::vector<cv::Mat> frames_;
    std::shared_ptr<Turnstile> gate_;
};

// The video as the camera's frames: the hand moving (0-23), a short hold, the push (each frame
// twice) and a still end.
std::vector<cv::Mat> camera_frames() {
    const auto video = testing::hand_video_frames();
    std::vector<int> order;
    for (int f = 0; f < 24; ++f) order.push_back(f);
    order.insert(order.end(), 5, 23);
    for (int f = 24; f < 30; ++f) order.insert(order.end(), {f, f});
    order.insert(order.end(), 10, 29);
    std::vector<cv::Mat> frames;
    for (int f : order) frames.push_back(video.at(static_cast<std::size_t>(f)));
    return frames;
}

TEST(ProgramOnAnXDisplay, HandMouseModeMovesAndClicksTheRealCursorWithTheHand) {
    // A display of its own: no other test moves this cursor, and the grab below takes no other
    // test's clicks.
    testing::ScopedPrivateDisplay own_display;
    Display* display = own_display.ok() ? XOpenDisplay(nullptr) : nullptr;
    if (!display) GTEST_SKIP() << "needs Xvfb and openbox";

    testing::ScopedDataRoot root;
    root.set_config("general/camera/camera_nr", 0);
    root.set("mode_controller.json", "current_mode", "hand_mouse");
    // The push clicks in this run, with the shipped settings of the depth click (the shipped hand
    // mouse clicks by pinching, which a photograph cannot do).
    Value events = root.read_json("events.json");
    events.as_map().set("test_push_click",
                        Value::map({{"type", Value("HandDepthClickEvent")},
                                    {"args", Value::map()},
                                    {"triggers", Value::map({{"move", Value::list({Value("AOIMouse"), Value("move_cursor")})},
                                                             {"click", Value::list({Value("AOIMouse"), Value("left_click")})}})},
                                    {"bodypart_names_to_type", Value::map({{"Right", Value("hand")}})}}));
    root.write_json("events.json", events);
    Value mode = root.read_json("mode_controller.json")["modes"]["hand_mouse"];
    mode.as_list().push_back(Value("test_push_click"));
    root.set("mode_controller.json", "modes/hand_mouse", mode);

    const std::vector<cv::Mat> frames = camera_frames();
    auto gate = std::make_shared<Turnstile>();
    gate->allow(3);  // the camera's start-up check and first frame, and the first frame handed out
    Camera::set_capture_factory(std::make_shared<SteppedVideoFactory>(frames, gate));
    // A camera's 30 frames a second, whatever the machine's speed.
    ManualClock clock(1000);
    ScopedClock use_clock(clock);

    platform::ScopedServices services{platform::make_default_services()};
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 3, 3);
    // Every left button press on the display comes to this connection.
    XGrabButton(display, Button1, AnyModifier, DefaultRootWindow(display), False, ButtonPressMask | ButtonReleaseMask,
                GrabModeAsync, GrabModeAsync, None, None);
    XSync(display, False);

    load_package();
    VexmoroAPI::define();
    VexmoroAPI::start();
    std::vector<int> xs;
    std::vector<std::size_t> presses;
    for (std::size_t i = 0; i < frames.size() && VexmoroAPI::get_state(); ++i) {
        VexmoroAPI::run();
        clock.advance(1.0 / 30);
        gate->allow();
        xs.push_back(pointer_x(display));
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ButtonPress) presses.push_back(i);
        }
    }
    gate->open();
    auto stopping = std::async(std::launch::async, [] { VexmoroAPI::stop(); });
    while (stopping.wait_for(0ms) != std::future_status::ready) VexmoroAPI::run();
    stopping.get();
    XUngrabButton(display, Button1, AnyModifier, DefaultRootWindow(display));

    // The hand moves to the user's left in the mirrored frame: the cursor goes from its rightmost
    // place to one well left of it.
    ASSERT_EQ(xs.size(), frames.size());
    const auto rightmost = std::max_element(xs.begin(), xs.begin() + 24);
    EXPECT_GT(*rightmost, 3) << "the cursor never left the corner";
    EXPECT_GT(*rightmost - xs[28], 150);
    // One click, in the frames of the push (29 to 40).
    EXPECT_EQ(presses.size(), 1u);
    for (std::size_t at : presses) {
        EXPECT_GE(at, 29u);
        EXPECT_LE(at, 40u);
    }
    XCloseDisplay(display);
}

}  // namespace
}  // namespace vexmoro
