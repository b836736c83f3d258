// The real preview window under an X server with a window manager (the test command starts Xvfb
// and openbox): shown on top, keys reach the frame loop, closing is noticed, and one screenshot
// of the window with its overlays is kept for a person to look at.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/data_root.hpp"
#include "tools/view.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include "support/window_capture.hpp"
// Last: X11 defines macros (None, Bool) that the project headers must not see.
#include "platform/private_x_server.hpp"

namespace vexmoro {
namespace {

using testing::ScopedDataRoot;

// A small X client of the test's own, to look at and act on the preview window.
class XClient {
public:
    XClient() : d_(XOpenDisplay(nullptr)) {}
    ~XClient() {
        if (d_) XCloseDisplay(d_);
    }
    bool ok() const { return d_ != nullptr; }

    std::vector<unsigned long> prop(Window w, const char* name, Atom type) {
        Atom actual;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> out;
        if (XGetWindowProperty(d_, w, XInternAtom(d_, name, False), 0, 4096, False, type, &actual, &format, &n, &after,
                               &data) == Success &&
            data) {
            if (format == 32) out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + n);
            if (format == 8) out.assign(data, data + n);
            XFree(data);
        }
        return out;
    }

    bool window_manager_running() {
        return !prop(DefaultRootWindow(d_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
    }

    Window find(const std::string& title) {
        for (auto w : prop(DefaultRootWindow(d_), "_NET_CLIENT_LIST", XA_WINDOW)) {
            auto pid = prop(w, "_NET_WM_PID", XA_CARDINAL);
            if (pid.empty() || pid[0] != static_cast<unsigned long>(getpid())) continue;
            auto name = prop(w, "_NET_WM_NAME", XInternAtom(d_, "UTF8_STRING", False));
            if (std::string(name.begin(), name.end()) == title) return w;
        }
        return 0;
    }

    bool above(Window w) {
        Atom a = XInternAtom(d_, "_NET_WM_STATE_ABOVE", False);
        for (auto s : prop(w, "_NET_WM_STATE", XA_ATOM))
            if (s == a) return true;
        return false;
    }

    void client_message(Window w, const char* type, long l0, long l1 = 0) {
        XEvent e;
        std::memset(&e, 0, sizeof e);
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d_, type, False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = l0;
        e.xclient.data.l[1] = l1;
        XSendEvent(d_, DefaultRootWindow(d_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(d_);
    }

    void activate(Window w) { client_message(w, "_NET_ACTIVE_WINDOW", 2, CurrentTime); }
    // What another program (or the user through the window manager) does to take it down.
    void drop_above(Window w) {
        client_message(w, "_NET_WM_STATE", 0, static_cast<long>(XInternAtom(d_, "_NET_WM_STATE_ABOVE", False)));
    }
    // What a window manager's close button or `wmctrl -c` does.
    void close(Window w) { client_message(w, "_NET_CLOSE_WINDOW", CurrentTime, 2); }

    // A key sent to one window (as `xdotool key --window` does), so keys meant for another
    // program's window on the same display never reach ours, nor ours theirs.
    void press(Window w, KeySym sym) {
        XEvent e;
        std::memset(&e, 0, sizeof e);
        e.xkey.display = d_;
        e.xkey.window = w;
        e.xkey.root = DefaultRootWindow(d_);
        e.xkey.subwindow = None;
        e.xkey.time = CurrentTime;
        e.xkey.same_screen = True;
        e.xkey.keycode = XKeysymToKeycode(d_, sym);
        e.xkey.x = e.xkey.y = e.xkey.x_root = e.xkey.y_root = 1;
        e.type = KeyPress;
        XSendEvent(d_, w, True, KeyPressMask, &e);
        e.type = KeyRelease;
        XSendEvent(d_, w, True, KeyReleaseMask, &e);
        XFlush(d_);
    }

    cv::Mat capture(Window w) { return testing::capture_window(d_, w); }

private:
    Display* d_;
};

class PreviewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (the test command starts one)";
        root.set_config("general/camera/camera_w", 640);
        root.set_config("general/camera/camera_h", 480);
        root.set_config("general/view/window_name", "Vexmoro preview test");
        root.set_config("general/view/show_fps", true);
        root.set_config("general/view/low_light_indicator_on", true);
        root.set_config("general/view/brightness_threshold", 30);
        root.set_config("events/keyboard/default_transparency", 0.6);
        ASSERT_TRUE(x.ok());
    }

    // Runs frames until `done` holds or three seconds pass; returns the last key code seen.
    int run_frames(View& view, const cv::Mat& source, const std::function<bool(int)>& done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        int key = -1;
        while (std::chrono::steady_clock::now() < until) {
            cv::Mat f = source.clone();
            key = view.update_display(f).value_or(-1);
            if (done(key)) return key;
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        return key;
    }

    static cv::Mat scene() {
        cv::Mat m(480, 640, CV_8UC3);
        for (int y = 0; y < 480; ++y) m.row(y).setTo(cv::Scalar(80 + y / 6, 110, 150 - y / 8));
        cv::circle(m, {320, 220}, 90, cv::Scalar(150, 170, 200), cv::FILLED);
        return m;
    }

    ScopedDataRoot root;
    // Keys are sent to our window after it takes the focus: a display of its own keeps other
    // tests' keys out.
    testing::ScopedPrivateDisplay display;
    XClient x;
};

TEST_F(PreviewWindowTest, OnTopKeysClosingAndScreenshot) {
    View view;
    view.update_display_element("active_mode_name", {{"name", "Nose mouse"}});
    view.update_display_element("area_of_interest_element", {{"width_spacing", 0.6}, {"height_spacing", 0.6}});
    view.update_display_element(
        "nose_box_display_element",
        {{"nose_box_size", 0.05}, {"nose_point", Value::tuple({0.55, 0.45})}, {"nose_box_centre", Value::tuple({0.5, 0.5})}});
    view.update_display_element("exercise_display_element", {{"exericses_repeats_dict", Value::map({{"squats", 3}})}});
    view.update_display_element(
        "extremity_circles_element",
        {{"extremity_circles_dict", Value::map({{"left", Value::tuple({Value::tuple({80, 300}), true, 2})},
                                                {"right", Value::tuple({Value::tuple({560, 300}), false, 0})}})}});
    auto key = std::make_shared<Button>();
    key->text = "Q";
    key->x = 250;
    key->y = 380;
    key->width = 50;
    key->height = 50;
    key->bg_colour = {90, 60, 30};
    view.update_display_element("in_air_keyboard_element",
                                {{"buttons", ButtonMap{{"q", key}}}, {"hovered_keys", ButtonSet{key}},
                                 {"clicked_keys", ButtonSet{}}});
    view.update_change_camera(true, 0);
    cv::Mat source = scene();

    Window w = 0;
    run_frames(view, source, [&](int) { return (w = x.find("Vexmoro preview test")) != 0; });
    ASSERT_NE(w, 0u) << "the window is shown";
    if (x.window_manager_running()) {
        run_frames(view, source, [&](int) { return x.above(w); });
        EXPECT_TRUE(x.above(w)) << "kept above other windows";
    }

    // One look for a person: the window as it is on screen, with every overlay.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    run_frames(view, source, [](int) { return true; });
    if (const char* dir = std::getenv("VEXMORO_TEST_ARTIFACTS")) {
        std::filesystem::create_directories(dir);
        cv::Mat shot = x.capture(w);
        ASSERT_FALSE(shot.empty());
        cv::imwrite(std::string(dir) + "/preview_window.png", shot);
    }

    // Another program's window may take the focus meanwhile, so each try brings ours forward.
    auto press_until_seen = [&](KeySym key) {
        int tries = 0;
        return run_frames(view, source, [&](int k) {
            if (k == -1 && tries++ % 5 == 0) {
                x.activate(w);
                x.press(w, key);
            }
            return k != -1;
        });
    };
    EXPECT_EQ(press_until_seen(XK_period), '.');
    EXPECT_GT(press_until_seen(XK_Left), 255) << "a key that is no character never looks like a digit or a letter";
    EXPECT_FALSE(view.was_closed_by_user());

    int got = press_until_seen(XK_Escape);
    EXPECT_EQ(got, 27);
    EXPECT_TRUE(view.was_closed_by_user());
    ::testing::internal::CaptureStdout();
    view.close();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "close: window destroyed\n");

    // The window's close button, as the window manager delivers it, on a new window.
    if (!x.window_manager_running()) return;
    View again;
    Window w2 = 0;
    run_frames(again, source, [&](int) { return (w2 = x.find("Vexmoro preview test")) != 0; });
    ASSERT_NE(w2, 0u);
    // A new window is kept above, and so it stays when the window manager drops it below.
    run_frames(again, source, [&](int) { return x.above(w2); });
    EXPECT_TRUE(x.above(w2)) << "a new window kept above";
    x.drop_above(w2);
    run_frames(again, source, [&](int) { return !x.above(w2); });
    run_frames(again, source, [&](int) { return x.above(w2); });
    EXPECT_TRUE(x.above(w2)) << "put above again";
    x.close(w2);
    run_frames(again, source, [&](int) { return again.was_closed_by_user(); });
    EXPECT_TRUE(again.was_closed_by_user());
    ::testing::internal::CaptureStdout();
    again.close();
    ::testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace vexmoro
