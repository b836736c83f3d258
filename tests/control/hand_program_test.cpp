// The whole program on a real X display with the hands: the shipped data folder started in the hand
// mouse mode, the recorded hand video played as the camera, the real hand module and the X11 back
// end. The palm must move the real cursor, and a push towards the camera must click it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

#include <opencv2/imgcodecs.hpp>

#include "platform/platform.hpp"
#include "support/data_root.hpp"
#include "support/hand_video.hpp"
#include "support/scoped_env.hpp"
#include "tools/camera.hpp"
#include "vexmoro_api.hpp"

// Last: Xlib defines macros (None, Bool) that clash with names above.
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

// The video as an image sequence at 12.5 frames a second, slow enough for a loaded machine: a still
// lead-in while the program starts, the hand moving, a short hold, the push (each frame three
// times) and a still end.
std::filesystem::path write_camera_frames() {
    const auto dir = std::filesystem::temp_directory_path() / ("vexmoro_hand_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto video = testing::hand_video_frames();
    std::vector<int> order(20, 0);
    for (int f = 0; f < 24; ++f) order.push_back(f);
    order.insert(order.end(), 5, 23);
    for (int f = 24; f < 30; ++f) order.insert(order.end(), {f, f, f});
    order.insert(order.end(), 40, 29);
    for (std::size_t f = 0; f < video.size(); ++f)
        cv::imwrite((dir / cv::format("video_%02zu.png", f)).string(), video[f]);
    for (std::size_t i = 0; i < order.size(); ++i)
        std::filesystem::create_symlink(dir / cv::format("video_%02d.png", order[i]), dir / cv::format("frame_%03zu.png", i));
    return dir;
}

TEST(ProgramOnAnXDisplay, HandMouseModeMovesAndClicksTheRealCursorWithTheHand) {
    // An X server of its own: no other test moves this cursor, and the grab below takes no other
    // test's clicks.
    testing::PrivateXServer server;
    if (!server.ok() || !server.start_window_manager()) GTEST_SKIP() << "needs Xvfb and openbox";
    testing::ScopedEnv display_env("DISPLAY", server.name().c_str());
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_TRUE(display);

    testing::ScopedDataRoot root;
    root.set_config("general/camera/camera_nr", 0);
    root.set("mode_controller.json", "current_mode", "hand_mouse");
    // The push clicks in this run (the shipped hand mouse clicks by pinching, which a photograph
    // cannot do); the slow video needs the looser timing.
    root.write_json("events.json", [&] {
        Value events = root.read_json("events.json");
        events.as_map().set("test_push_click", Value::map({
            {"type", Value("HandDepthClickEvent")}, {"args", Value::map()},
            {"triggers", Value::map({{"move", Value::list({Value("AOIMouse"), Value("move_cursor")})},
                                     {"click", Value::list({Value("AOIMouse"), Value("left_click")})}})},
            {"bodypart_names_to_type", Value::map({{"Right", Value("hand")}})}}));
        return events;
    }());
    Value mode = root.read_json("mode_controller.json")["modes"]["hand_mouse"];
    mode.as_list().push_back(Value("test_push_click"));
    root.set("mode_controller.json", "modes/hand_mouse", mode);
    root.set_config("events/hand_depth_click/min_distance", 0.2);
    root.set_config("events/hand_depth_click/max_duration", 1.5);

    const auto frames = write_camera_frames();
    auto factory = std::make_shared<VideoFileCaptureFactory>(80ms);
    factory->add_source(0, (frames / "frame_%03d.png").string());
    Camera::set_capture_factory(factory);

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
    int presses = 0, press_x = -1;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (VexmoroAPI::get_state() && std::chrono::steady_clock::now() < deadline) {
        VexmoroAPI::run();
        xs.push_back(pointer_x(display));
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            presses += event.type == ButtonPress;
            if (event.type == ButtonPress) press_x = event.xbutton.x_root;
        }
        if (presses > 0) break;
    }
    auto stopping = std::async(std::launch::async, [] { VexmoroAPI::stop(); });
    while (stopping.wait_for(0ms) != std::future_status::ready) VexmoroAPI::run();
    stopping.get();
    XUngrabButton(display, Button1, AnyModifier, DefaultRootWindow(display));

    // The hand moves to the user's left in the mirrored frame: the cursor goes from its rightmost
    // place to one well left of it.
    ASSERT_FALSE(xs.empty());
    const auto rightmost = std::max_element(xs.begin(), xs.end());
    const auto leftmost_after = std::min_element(rightmost, xs.end());
    EXPECT_GT(*rightmost, 3) << "the cursor never left the corner";
    EXPECT_GT(*rightmost - *leftmost_after, 150);
    EXPECT_GE(presses, 1) << "the push did not click";
    // The push comes after the move, at its end.
    EXPECT_LT(press_x, (*rightmost + *leftmost_after) / 2);
    XCloseDisplay(display);
    std::filesystem::remove_all(frames);
}

}  // namespace
}  // namespace vexmoro
