// The whole program on a real X display: the shipped data folder in its default mode, a camera that
// plays a face, the real head module and the X11 back end. The nose must move the real cursor.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/platform.hpp"
#include "support/data_root.hpp"
#include "tools/camera.hpp"
#include "vexmoro_api.hpp"
// After the project headers: it brings Xlib, whose macros (None, Bool) clash with names there.
#include "support/x_typist.hpp"

// Last: X11 defines macros (None, Bool) that the project headers must not see.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/private_x_server.hpp"

namespace vexmoro {
namespace {

using namespace std::chrono_literals;

struct Pointer {
    int x = -1, y = -1;
};

Pointer query_pointer(Display* display) {
    Window root_return, child;
    int root_x, root_y, win_x, win_y;
    unsigned mask;
    Pointer p;
    if (XQueryPointer(display, DefaultRootWindow(display), &root_return, &child, &root_x, &root_y, &win_x,
                      &win_y, &mask)) {
        p = {root_x, root_y};
    }
    return p;
}

// A camera that shows the same face in every frame, as the camera of index 0, while it lives.
class FaceCamera {
public:
    FaceCamera() : frames_(std::filesystem::temp_directory_path() / ("vexmoro_face_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(frames_);
        cv::Mat face = cv::imread(std::string(VEXMORO_FIXTURES) + "/head/astronaut_face.png", cv::IMREAD_COLOR);
        if (face.empty()) return;
        cv::resize(face, face, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
        // The face sways from side to side, as a person's does, so the cursor never rests: 20
        // pictures, linked in turn as the frames of a ten-second sequence so frames outlast start-up.
        for (int i = 0; i < 300; ++i) {
            const auto frame = frames_ / cv::format("frame_%03d.png", i);
            if (i < 20) {
                const double dx = 4.0 * (i < 10 ? i : 20 - i);
                const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, 0);
                cv::Mat shifted;
                cv::warpAffine(face, shifted, shift, face.size(),
                               cv::INTER_LINEAR, cv::BORDER_REPLICATE);
                cv::imwrite(frame.string(), shifted);
            } else {
                std::filesystem::create_symlink(frames_ / cv::format("frame_%03d.png", i % 20), frame);
            }
        }
        auto factory = std::make_shared<VideoFileCaptureFactory>(33ms);
        factory->add_source(0, (frames_ / "frame_%03d.png").string());
        Camera::set_capture_factory(factory);
        ok_ = true;
    }
    ~FaceCamera() {
        Camera::set_capture_factory(nullptr);
        std::filesystem::remove_all(frames_);
    }
    bool ok() const { return ok_; }

private:
    std::filesystem::path frames_;
    bool ok_ = false;
};

TEST(ProgramOnAnXDisplay, DefaultHeadModeMovesTheRealCursorWithTheNose) {
    // The program's window takes the focus: a display of its own keeps other tests' keys out.
    testing::ScopedPrivateDisplay own_display;
    Display* display = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    if (!display) GTEST_SKIP() << "needs an X display";

    testing::ScopedDataRoot root;
    root.set_config("general/camera/camera_nr", 0);
    FaceCamera camera;
    ASSERT_TRUE(camera.ok());

    platform::ScopedServices services{platform::make_default_services()};
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 3, 3);
    XSync(display, False);
    ASSERT_EQ(query_pointer(display).x, 3);

    load_package();
    EXPECT_EQ(cv::getNumThreads(), 1) << "OpenCV's own pool adds no threads to the frame's";
    VexmoroAPI::define();
    VexmoroAPI::start();
    for (int i = 0; i < 20 && VexmoroAPI::get_state(); ++i) VexmoroAPI::run();
    const Pointer moved = query_pointer(display);

    auto stopping = std::async(std::launch::async, [] { VexmoroAPI::stop(); });
    while (stopping.wait_for(0ms) != std::future_status::ready) VexmoroAPI::run();
    stopping.get();

    // The nose sits near the middle of the frame, so the cursor leaves the corner it was put in.
    EXPECT_NE(moved.x, 3);
    EXPECT_NE(moved.y, 3);
    EXPECT_GT(moved.x, 0);
    EXPECT_GT(moved.y, 0);
    XCloseDisplay(display);
}

// A person who presses Esc once, in the default head mode with a moving face in view, ends the
// program: the slow frames of face tracking and the cursor that the nose moves take no key away.
// The facial clicks are held back: the smiling face would right-click the desktop, whose menu then
// holds the keyboard until an Esc closes it (the desktop's rule, which the README states).
TEST(ProgramOnAnXDisplay, OneEscEndsTheHeadModeWithAFaceInView) {
    // The window takes the focus and gets the key: a display of its own keeps other tests' keys out.
    testing::ScopedPrivateDisplay own_display;
    Display* display = own_display.ok() ? XOpenDisplay(nullptr) : nullptr;
    if (!display) GTEST_SKIP() << "needs Xvfb and openbox";

    testing::ScopedDataRoot root;
    root.set_config("general/camera/camera_nr", 0);
    root.set_config("events/mouth_events/trigger_count", 1000000);
    const std::string title = "Vexmoro head Esc test " + std::to_string(::getpid());
    root.set_config("general/view/window_name", Value(title));
    FaceCamera camera;
    ASSERT_TRUE(camera.ok());

    platform::ScopedServices services{platform::make_default_services()};
    // Over the desktop, away from the preview window.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 1700, 1000);
    XSync(display, False);

    load_package();
    VexmoroAPI::define();
    VexmoroAPI::start();
    // Frames until the nose has moved the cursor (the face is tracked) and the window is found.
    const auto tracked_by = std::chrono::steady_clock::now() + 30s;
    Window window = 0;
    while (VexmoroAPI::get_state() && (query_pointer(display).x == 1700 || !window) &&
           std::chrono::steady_clock::now() < tracked_by) {
        VexmoroAPI::run();
        window = testing::find_window(display, DefaultRootWindow(display), title.c_str());
    }
    ASSERT_NE(query_pointer(display).x, 1700) << "the face was never tracked";
    ASSERT_NE(window, 0u);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    testing::press_keys(display, {XK_Escape});

    // The frames go on as the program's own loop runs them, until it stops or ten seconds pass.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    int frames = 0;
    while (VexmoroAPI::get_state() && std::chrono::steady_clock::now() < deadline) {
        VexmoroAPI::run();
        ++frames;
    }
    const bool stopped = !VexmoroAPI::get_state();
    if (!stopped) {
        auto stopping = std::async(std::launch::async, [] { VexmoroAPI::stop(); });
        while (stopping.wait_for(0ms) != std::future_status::ready) VexmoroAPI::run();
        stopping.get();
    }
    EXPECT_TRUE(stopped) << "still running " << frames << " frames after one Esc";
    XCloseDisplay(display);
}
}  // namespace
}  // namespace vexmoro
