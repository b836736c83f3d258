#pragma once
// A window covering a test's own X server, with the focus, that notes the buttons and keys it gets.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vexmoro::testing {

// A window covering the screen, with the focus, that notes buttons and keys.
struct EventWindow {
    explicit EventWindow(Display* d) : display(d) {
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        attrs.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask;
        window = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1920, 1080, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWEventMask, &attrs);
        XMapRaised(d, window);
        XSync(d, False);
        XSetInputFocus(d, window, RevertToParent, CurrentTime);
        XSync(d, False);
    }
    // Events until `count` arrived or a second passed, as "press 1", "release 3", "key a", "keyup a".
    std::vector<std::string> collect(std::size_t count) {
        std::vector<std::string> out;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (!XPending(display)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            XEvent ev;
            XNextEvent(display, &ev);
            if (ev.type == MappingNotify) {
                XRefreshKeyboardMapping(&ev.xmapping);
            } else if (ev.type == ButtonPress || ev.type == ButtonRelease) {
                out.push_back(std::string(ev.type == ButtonPress ? "press " : "release ") +
                              std::to_string(ev.xbutton.button));
            } else if (ev.type == KeyPress || ev.type == KeyRelease) {
                KeySym sym = XLookupKeysym(&ev.xkey, 0);
                const char* name = XKeysymToString(sym);
                out.push_back(std::string(ev.type == KeyPress ? "key " : "keyup ") + (name ? name : "?"));
            }
        }
        return out;
    }
    Display* display;
    Window window;
};

}  // namespace vexmoro::testing
