// The whole program on a real X display: the shipped data folder in its default mode, a camera that
// plays a face, the real head module and the X11 back end. The nose must move the real cursor, and
// one Esc must end the built program.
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
#include "support/program_process.hpp"
#include "support/video_files.hpp"
#include "tools/camera.hpp"
#include "vexmoro_api.hpp"
// After the project headers: it brings Xlib, whose macros (None, Bool) clash with names there.
#include "support/x_typist.hpp"

// Last: Xlib defines macros (None, Bool) that clash with names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Last: X11 defines macros (None, Bool) that the project headers must not see.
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

TEST(ProgramOnAnXDisplay, DefaultHeadModeMovesTheRealCursorWithTheNose) {
    // The program's window takes the focus: a display of its own keeps other tests' keys out.
    testing::ScopedPrivateDisplay own_display;
    Display* display = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    if (!display) GTEST_SKIP() << "needs an X display";

    testing::ScopedDataRoot root;
    root.set_config("general/camera/camera_nr", 0);

    // A camera that shows the same face in every frame.
    const auto frames = std::filesystem::temp_directory_path() / ("vexmoro_face_" + std::to_string(::getpid()));
    std::filesystem::create_directories(frames);
    cv::Mat face = cv::imread(std::string(VEXMORO_FIXTURES) + "/head/astronaut_face.png", cv::IMREAD_COLOR);
    ASSERT_FALSE(face.empty());
    cv::resize(face, face, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
    // One image, linked as every frame of a ten-second sequence, so frames outlast start-up.
    const auto first = frames / "frame_000.png";
    cv::imwrite(first.string(), face);
    for (int i = 1; i < 300; ++i) std::filesystem::create_symlink(first, frames / cv::format("frame_%03d.png", i));
    auto factory = std::make_shared<VideoFileCaptureFactory>(33ms);
    factory->add_source(0, (frames / "frame_%03d.png").string());
    Camera::set_capture_factory(factory);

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
    std::filesystem::remove_all(frames);
}

// The face of the fixture swaying from side to side, as a person's does, so the cursor never rests.
std::vector<cv::Mat> swaying_face() {
    cv::Mat face = cv::imread(std::string(VEXMORO_FIXTURES) + "/head/astronaut_face.png", cv::IMREAD_COLOR);
    if (face.empty()) return {};
    cv::resize(face, face, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
    std::vector<cv::Mat> frames;
    for (int i = 0; i < 20; ++i) {
        const double dx = 4.0 * (i < 10 ? i : 20 - i);
        const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, 0);
        cv::Mat shifted;
        cv::warpAffine(face, shifted, shift, face.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        frames.push_back(shifted);
    }
    return frames;
}

// A person who presses Esc once, in the head mode with a face in view, ends the built program:
// the slow frames of face tracking and the cursor that the nose moves take no key away. The
// facial clicks are held back: the smiling face would right-click the desktop, whose menu then
// holds the keyboard until an Esc closes it (the desktop's rule, which the README states).
TEST(ProgramOnAnXDisplay, OneEscEndsTheProgramInTheHeadModeWithAFaceInView) {
    // The window takes the focus and gets the key: a display of its own keeps other tests' keys out.
    testing::ScopedPrivateDisplay own_display;
    Display* display = own_display.ok() ? XOpenDisplay(nullptr) : nullptr;
    if (!display) GTEST_SKIP() << "needs Xvfb and openbox";

    testing::ScopedDataRoot root;
    const std::string title = "Vexmoro head Esc test " + std::to_string(::getpid());
    root.set_config("general/view/window_name", Value(title));
    root.set_config("events/mouth_events/trigger_count", 1000000);
    const std::string video = root.root() + "/face.avi";
    ASSERT_TRUE(testing::write_video(video, swaying_face(), 30));
    // Over the desktop, away from the preview window.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 1700, 1000);
    XSync(display, False);

    testing::ProgramProcess program({"--mode", "nose_pointer", "--video", video}, {{"VEXMORO_ROOT", root.root()}});
    Window window = 0;
    const bool tracked = program.wait_for(
        [&] {
            window = testing::find_window(display, DefaultRootWindow(display), title.c_str());
            return window && query_pointer(display).x != 1700;
        },
        60);
    ASSERT_TRUE(tracked) << "the face was never tracked\n" << program.out() << program.err();
    // The window manager may still hand the focus elsewhere while the window settles, and a key
    // that comes the moment the focus first lands is now and then lost before the toolkit has taken
    // the window as active (6 runs in 45 beside 30 busy loops; the program's frames go on, and a
    // second Esc ends it). A person looks at the window before pressing: the one Esc comes once
    // the window has held the focus for a second.
    ASSERT_EQ(testing::settle_focus(program, display, window), "");
    testing::press_keys(display, {XK_Escape});

    const testing::ProgramEnd end = program.wait(20);
    EXPECT_TRUE(end.exited_with(0)) << end.how() << "\n" << end.out << end.err;
    EXPECT_NE(end.out.find("closing\nclose: window destroyed\n"), std::string::npos) << end.out;
    XCloseDisplay(display);
}

}  // namespace
}  // namespace vexmoro
