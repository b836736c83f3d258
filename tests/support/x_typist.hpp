#pragma once
// A user at the keyboard of an X display, for calibration windows under test: the real window
// noting the keys its waits return, the viewable window of a title, and a typist that keeps
// pressing a key (or a chord) in that window through XTest. Include it after the project headers:
// Xlib's macros (None, Bool) clash with names there.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/view.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vexmoro::testing {

// The real window, noting the keys its waits returned.
class KeyNotingWindow : public PreviewWindow {
public:
    explicit KeyNotingWindow(std::shared_ptr<std::vector<int>> keys) : real_(make_highgui_window()), keys_(std::move(keys)) {}
    void show(const std::string& name, const cv::Mat& image) override { real_->show(name, image); }
    int wait_key(int ms) override {
        const int key = real_->wait_key(ms);
        if (key != -1) keys_->push_back(key);
        return key;
    }
    bool visible(const std::string& name) override { return real_->visible(name); }
    void keep_on_top(const std::string& name) override { real_->keep_on_top(name); }
    void destroy_all() override { real_->destroy_all(); }

private:
    std::unique_ptr<PreviewWindow> real_;
    std::shared_ptr<std::vector<int>> keys_;
};

// The viewable window of that title, searched through the whole tree (a window manager may have
// framed it).
inline Window find_window(Display* display, Window from, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, from, &name) && name) {
        const bool match = std::string(name) == title;
        XFree(name);
        XWindowAttributes a;
        if (match && XGetWindowAttributes(display, from, &a) && a.map_state == IsViewable) return from;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, from, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) found = find_window(display, children[i], title);
        if (children) XFree(children);
    }
    return found;
}

// Whether `w` is `ancestor` or lies inside it (a toolkit may focus a window of its own inside).
inline bool inside(Display* display, Window w, Window ancestor) {
    while (w && w != PointerRoot) {
        if (w == ancestor) return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (parent == root) return false;
        w = parent;
    }
    return false;
}

// Gives `window` the keyboard focus and says whether it (or a window inside it) holds it now.
inline bool focus_window(Display* display, Window window) {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return inside(display, focus, window);
}

// A person looks at the window before typing: a key that comes the moment the focus first lands is
// now and then lost while the window settles. Gives `window` the focus until it holds it, waits a
// second, and checks it still does; `program` (a ProgramProcess) waits, so a program that ends
// stops the wait. Returns what went wrong, or "" once the window holds the focus.
template <class Program>
std::string settle_focus(Program& program, Display* display, Window window) {
    auto holds = [&] { return focus_window(display, window); };
    if (!program.wait_for(holds, 10)) return "the window never held the focus";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!program.wait_for(holds, 10)) return "the window lost the focus";
    return "";
}

// Presses the keys in order and releases them in reverse (a single key, or a chord such as
// Alt+F4), as the keyboard would.
inline void press_keys(Display* display, const std::vector<KeySym>& keys) {
    for (KeySym k : keys) XTestFakeKeyEvent(display, XKeysymToKeycode(display, k), True, 0);
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) XTestFakeKeyEvent(display, XKeysymToKeycode(display, *k), False, 0);
    XFlush(display);
}

// From construction to destruction, every `period`: gives the window of `title` the keyboard focus
// (whatever has it, the user looks at that window and types there) and presses `keys` in it. On a
// connection of its own, on the display that DISPLAY names when it is made.
class Typist {
public:
    Typist(std::string title, std::vector<KeySym> keys,
           std::chrono::milliseconds period = std::chrono::milliseconds(150))
        : title_(std::move(title)), keys_(std::move(keys)), period_(period), display_(XOpenDisplay(nullptr)) {
        if (display_) thread_ = std::thread([this] { type(); });
    }
    ~Typist() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        if (display_) XCloseDisplay(display_);
    }
    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;

    bool ok() const { return display_ != nullptr; }
    // How often the window was there to type in.
    int presses() const { return presses_; }

private:
    void type() {
        while (!done_) {
            // The window may close between the search and the focus: that error is no fault.
            auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
            const Window w = find_window(display_, DefaultRootWindow(display_), title_.c_str());
            if (w) {
                XSetInputFocus(display_, w, RevertToParent, CurrentTime);
                XSync(display_, False);
            }
            XSetErrorHandler(previous);
            if (w) {
                press_keys(display_, keys_);
                ++presses_;
            }
            std::this_thread::sleep_for(period_);
        }
    }

    std::string title_;
    std::vector<KeySym> keys_;
    std::chrono::milliseconds period_;
    Display* display_;
    std::atomic<bool> done_{false};
    std::atomic<int> presses_{0};
    std::thread thread_;
};

}  // namespace vexmoro::testing
