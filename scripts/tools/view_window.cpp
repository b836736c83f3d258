// The preview window on OpenCV's highgui (Qt) under X11. Keeping it above other windows is the
// window manager's job: we ask for _NET_WM_STATE_ABOVE, since highgui's own topmost property does
// nothing on this back end.
#include "tools/view.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <opencv2/highgui.hpp>
#include <optional>
#include <thread>
#include <vector>

// Xlib's macros (None, Bool, Status) clash with names above, so it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vexmoro {

namespace {

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// Qt reports keys without a character as its own key codes; Esc arrives either way.
constexpr int kQtKeyEscape = 0x01000000;

class X11Topmost {
public:
    ~X11Topmost() {
        if (display_) XCloseDisplay(display_);
    }

    void forget() { window_ = 0; }

    // Called on every frame shown: one round trip to the display while the window stands (its
    // state is read); only where that read fails (the window is gone) is it looked for again.
    void keep_above(const std::string& title) {
        if (!connect()) return;
        auto previous = XSetErrorHandler(ignore_x_errors);
        std::optional<bool> above = window_ ? is_above(window_) : std::nullopt;
        if (!above) {
            window_ = find(title);
            if (window_) above = is_above(window_);
        }
        if (window_ && above == false) {
            request_above(window_);
            XSync(display_, False);  // any error of the request comes while it is ignored
        }
        XSetErrorHandler(previous);
    }

private:
    bool connect() {
        if (!display_ && !tried_) {
            tried_ = true;
            display_ = XOpenDisplay(nullptr);
            if (display_) {
                client_list_ = XInternAtom(display_, "_NET_CLIENT_LIST", False);
                wm_pid_ = XInternAtom(display_, "_NET_WM_PID", False);
                wm_name_ = XInternAtom(display_, "_NET_WM_NAME", False);
                utf8_ = XInternAtom(display_, "UTF8_STRING", False);
                state_ = XInternAtom(display_, "_NET_WM_STATE", False);
                above_ = XInternAtom(display_, "_NET_WM_STATE_ABOVE", False);
            }
        }
        return display_ != nullptr;
    }

    // None where the window is gone.
    std::optional<std::vector<unsigned long>> property(Window w, Atom name, Atom type) {
        Atom actual;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> out;
        if (XGetWindowProperty(display_, w, name, 0, 1 << 16, False, type, &actual, &format, &count, &after,
                               &data) != Success)
            return std::nullopt;
        if (data) {
            if (format == 32) {
                auto* items = reinterpret_cast<unsigned long*>(data);
                out.assign(items, items + count);
            } else if (format == 8) {
                out.assign(data, data + count);
            }
            XFree(data);
        }
        return out;
    }

    std::string title_of(Window w) {
        auto chars = property(w, wm_name_, utf8_).value_or(std::vector<unsigned long>{});
        if (!chars.empty()) return std::string(chars.begin(), chars.end());
        char* name = nullptr;
        std::string out;
        if (XFetchName(display_, w, &name) && name) {
            out = name;
            XFree(name);
        }
        return out;
    }

    Window find(const std::string& title) {
        const unsigned long pid = static_cast<unsigned long>(getpid());
        for (auto c : property(DefaultRootWindow(display_), client_list_, XA_WINDOW).value_or(std::vector<unsigned long>{})) {
            auto pids = property(c, wm_pid_, XA_CARDINAL).value_or(std::vector<unsigned long>{});
            if (!pids.empty() && pids[0] != pid) continue;
            if (title_of(c) == title) return c;
        }
        return 0;
    }

    // None where the window is gone.
    std::optional<bool> is_above(Window w) {
        const auto state = property(w, state_, XA_ATOM);
        if (!state) return std::nullopt;
        return std::find(state->begin(), state->end(), above_) != state->end();
    }

    void request_above(Window w) {
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = state_;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // add
        event.xclient.data.l[1] = static_cast<long>(above_);
        event.xclient.data.l[3] = 1;  // from an application
        XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    }

    Display* display_ = nullptr;
    bool tried_ = false;
    Window window_ = 0;
    Atom client_list_ = 0, wm_pid_ = 0, wm_name_ = 0, utf8_ = 0, state_ = 0, above_ = 0;
};

class HighguiWindow : public PreviewWindow {
public:
    void show(const std::string& name, const cv::Mat& image) override {
        // No toolbar; a window the user closed comes back the same way.
        cv::namedWindow(name, cv::WINDOW_GUI_NORMAL | cv::WINDOW_AUTOSIZE);
        cv::imshow(name, image);
    }

    int wait_key(int delay_ms) override {
        int code = cv::waitKeyEx(delay_ms);
        if (code == kQtKeyEscape) return 27;
        return code;
    }

    bool visible(const std::string& name) override {
        return cv::getWindowProperty(name, cv::WND_PROP_VISIBLE) >= 1;
    }

    void keep_on_top(const std::string& name) override { topmost_.keep_above(name); }

    void destroy_all() override {
        cv::destroyAllWindows();
        topmost_.forget();
    }

    void destroy(const std::string& name) override {
        cv::destroyWindow(name);
        topmost_.forget();
    }

private:
    X11Topmost topmost_;
};

// Without an X display there is nothing to show a window on (and the toolkit would abort the
// process): frames are dropped, no key comes, and the window is never closed.
class NoDisplayWindow : public PreviewWindow {
public:
    void show(const std::string&, const cv::Mat&) override {}
    int wait_key(int delay_ms) override {
        if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        return -1;
    }
    bool visible(const std::string&) override { return true; }
    void keep_on_top(const std::string&) override {}
    void destroy_all() override {}
    bool on_screen() const override { return false; }
};

bool have_x_display() {
    static const bool have = [] {
        Display* display = XOpenDisplay(nullptr);
        if (display) XCloseDisplay(display);
        return display != nullptr;
    }();
    return have;
}

}  // namespace

std::unique_ptr<PreviewWindow> make_highgui_window() {
    if (!have_x_display()) return std::make_unique<NoDisplayWindow>();
    return std::make_unique<HighguiWindow>();
}

}  // namespace vexmoro
