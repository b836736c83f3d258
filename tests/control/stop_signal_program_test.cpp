// The built program stopped by SIGTERM, SIGINT, SIGHUP or SIGQUIT while a mode holds something
// down: the walking game holding W (played a video of a person walking on the spot), the hand
// joystick pressing a trigger of its virtual pad (played a video of a tilted open hand). Afterwards
// no key or button is down on its X display, every virtual device was brought to rest before it
// went away, the process ended as killed by the signal, and the mode it was started in with --mode
// is stored as the mode rules say. One signal lets the stop sequence run ("VX Stopped"); a second
// one, right after the first or while the stop runs, may cut the stop short, but held input is let
// go of all the same. It runs with --hidden: no window.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "body_scene.hpp"
#include "support/data_root.hpp"
#include "support/fake_uinput_log.hpp"
#include "support/figure_renderer.hpp"
#include "support/program_process.hpp"
#include "support/video_files.hpp"

// Last: Xlib's macros clash with names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/private_x_server.hpp"

namespace vexmoro {
namespace {

using testing::ProgramEnd;
using testing::ProgramProcess;

std::vector<unsigned> keys_down(Display* display) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    std::vector<unsigned> down;
    for (unsigned code = 0; code < 256; ++code)
        if (keys[code / 8] & (1 << (code % 8))) down.push_back(code);
    return down;
}

unsigned buttons_down(Display* display) {
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
}

bool has_window_named(Display* display, Window window, const std::string& name) {
    char* title = nullptr;
    if (XFetchName(display, window, &title) && title) {
        const bool match = name == title;
        XFree(title);
        if (match) return true;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) found = has_window_named(display, children[i], name);
    if (children) XFree(children);
    return found;
}

// A person walking on the spot without pause (generated poses drawn as a figure), 30 frames a second.
std::vector<cv::Mat> walking_frames() {
    std::vector<cv::Mat> frames;
    for (const auto& pose : testing::read_sequence(std::string(VEXMORO_FIXTURES) + "/body/walking_sequence.csv"))
        frames.push_back(testing::render_figure(pose));
    return frames;
}

// An open right hand, palm to the camera, leaning well over to one side, 10 frames a second.
std::vector<cv::Mat> leaning_hand_frames() {
    std::vector<cv::Mat> frames;
    for (const cv::Mat& frame : testing::fixture_frames("hand/hand_moving.avi")) frames.push_back(testing::turned(frame, 30));
    return frames;
}

struct Scene {
    const char* name;
    int signal;
    const char* mode;
    bool mode_stored;  // a mode whose name holds "idle" is not
    bool walking;      // else the hand joystick
    int second = 0;    // a second signal, sent `gap_ms` after the first; 0: none
    int gap_ms = 0;
};

void PrintTo(const Scene& scene, std::ostream* os) { *os << scene.name; }

class StopSignal : public ::testing::TestWithParam<Scene> {};

TEST_P(StopSignal, StopsCleanlyAndEndsAsKilledByIt) {
    const Scene& scene = GetParam();
    testing::PrivateXServer x;
    ASSERT_TRUE(x.ok()) << "needs Xvfb";
    Display* display = XOpenDisplay(x.name().c_str());
    ASSERT_NE(display, nullptr);

    testing::ScopedDataRoot root;
    const std::string window = "Vexmoro signal test " + std::to_string(::getpid());
    root.set_config("general/view/window_name", Value(window));
    root.set_config("modules/speech/enabled", Value(false));
    // The walking game's events under a name that holds "idle".
    const Value modes = root.read_json("mode_controller.json")["modes"];
    root.set("mode_controller.json", "modes/walking_idle", modes["body_walking"]);
    const std::string stored_before = root.read_json("mode_controller.json")["current_mode"].as_text();
    ASSERT_NE(stored_before, scene.mode);

    const std::string video = root.root() + "/scene.avi";
    ASSERT_TRUE(scene.walking ? testing::write_video(video, walking_frames(), 30)
                              : testing::write_video(video, leaning_hand_frames(), 10));
    const std::string log = root.root() + "/uinput.log";
    auto environment = testing::fake_uinput_environment(log);
    environment.emplace_back("DISPLAY", x.name());

    ProgramProcess program({"--mode", scene.mode, "--video", video, "--hidden"}, environment);
    const unsigned w = XKeysymToKeycode(display, XK_w);
    auto pad_pressed = [&] {
        for (const auto& device : testing::read_uinput_log(log))
            if (device.created && !device.not_at_rest().empty()) return true;
        return false;
    };
    auto holding = [&] {
        if (!scene.walking) return pad_pressed();
        const auto down = keys_down(display);
        return std::find(down.begin(), down.end(), w) != down.end();
    };
    const bool held = program.wait_for(holding, 90);
    EXPECT_FALSE(has_window_named(display, DefaultRootWindow(display), window)) << "--hidden shows no window";
    program.send(scene.signal);
    if (scene.second) {
        std::this_thread::sleep_for(std::chrono::milliseconds(scene.gap_ms));
        program.send(scene.second);
    }
    const ProgramEnd end = program.wait(60);
    ASSERT_TRUE(held) << (scene.walking ? "W was never held" : "the pad was never pressed") << "\n"
                      << end.how() << "\n" << end.out << end.err;

    // The signal that came last ends the process.
    EXPECT_TRUE(end.killed_by(scene.second ? scene.second : scene.signal)) << end.how() << "\n" << end.out << end.err;
    if (!scene.second) {
        EXPECT_NE(end.out.find("VX Stopped\n"), std::string::npos) << end.out;
    }
    EXPECT_EQ(end.out.find("VX Exception Stopped"), std::string::npos) << end.out;
    EXPECT_TRUE(keys_down(display).empty()) << "a key stayed down";
    EXPECT_EQ(buttons_down(display), 0u) << "a button stayed down";
    int created = 0;
    for (const auto& device : testing::read_uinput_log(log)) {
        if (!device.created) continue;
        ++created;
        EXPECT_TRUE(device.destroyed) << device.name;
        EXPECT_TRUE(device.held_at_destroy.empty()) << device.name << ": " << device.held_at_destroy.front();
    }
    EXPECT_EQ(created, scene.walking ? 0 : 1) << "the joystick has one pad, the walking game none";
    const std::string stored = root.read_json("mode_controller.json")["current_mode"].as_text();
    EXPECT_EQ(stored, scene.mode_stored ? scene.mode : stored_before);
    XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(Program, StopSignal,
                         ::testing::Values(Scene{"WalkingSigterm", SIGTERM, "body_walking", true, true},
                                           Scene{"IdleNamedWalkingSigint", SIGINT, "walking_idle", false, true},
                                           Scene{"JoystickSigint", SIGINT, "joystick", true, false},
                                           Scene{"JoystickSighup", SIGHUP, "joystick", true, false},
                                           Scene{"WalkingSigquit", SIGQUIT, "body_walking", true, true},
                                           Scene{"WalkingSigtermTwiceInARow", SIGTERM, "body_walking", true, true, SIGTERM, 10},
                                           Scene{"WalkingSigintTwiceWhileStopping", SIGINT, "body_walking", true, true, SIGINT, 50},
                                           Scene{"JoystickSigtermTwiceInARow", SIGTERM, "joystick", true, false, SIGTERM, 10}),
                         [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexmoro
