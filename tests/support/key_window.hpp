#pragma once
// A window on an X display that takes the keyboard focus and records what it receives: every key
// press (with the modifiers held, the keycode and the keysym of the key's first level) and the text
// that the presses type, as a text editor would: characters with the shift and lock state applied,
// Return as a line break, Tab as a tab, BackSpace erasing; Control+V pastes the CLIPBOARD selection.
// Events are read on a thread of its own, so programs that answer a paste are not kept waiting.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/utf8.hpp"

namespace vexmoro::testing {

class KeyWindow {
public:
    struct Press {
        unsigned keycode;
        std::string keysym;     // of the key's first level
        std::string modifiers;  // "ctrl+shift+" ...
        std::string name() const { return modifiers + keysym; }
    };

    explicit KeyWindow(const std::string& display_name) {
        display_ = XOpenDisplay(display_name.c_str());
        if (!display_) return;
        const int screen = DefaultScreen(display_);
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        attrs.event_mask = KeyPressMask | KeyReleaseMask | FocusChangeMask;
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, DisplayWidth(display_, screen),
                                DisplayHeight(display_, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWEventMask, &attrs);
        XMapRaised(display_, window_);
        XSync(display_, False);
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        // Follow keymap changes as toolkits do, so characters on keys bound for the moment of
        // their press read right.
        XkbSelectEvents(display_, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
        XSync(display_, False);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        paste_ = XInternAtom(display_, "KEY_WINDOW_PASTE", False);
        thread_ = std::thread([this] { pump(); });
    }

    ~KeyWindow() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (display_) XCloseDisplay(display_);
    }

    bool ok() const { return display_ != nullptr; }

    // Takes the keyboard focus again (a window manager gives it to windows that appear later);
    // done by the event thread, the one user of the connection.
    void focus() {
        refocus_ = true;
        wait_for([this] { return !refocus_; }, 2);
    }

    std::string text() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    std::vector<Press> presses() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return presses_;
    }
    std::vector<std::string> press_names() const {
        std::vector<std::string> out;
        for (const auto& p : presses()) out.push_back(p.name());
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.clear();
        presses_.clear();
    }

    // Waits up to `seconds` for the condition; true when it held.
    bool wait_for(const std::function<bool()>& condition, double seconds = 5) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    bool wait_for_text(const std::string& expected, double seconds = 5) const {
        return wait_for([&] { return text() == expected; }, seconds);
    }
    bool wait_for_presses(std::size_t count, double seconds = 5) const {
        return wait_for([&] { return presses().size() >= count; }, seconds);
    }

private:
    void pump() {
        const int fd = ConnectionNumber(display_);
        while (!stop_) {
            if (refocus_) {
                XRaiseWindow(display_, window_);
                XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
                XSync(display_, False);
                refocus_ = false;
            }
            if (!XPending(display_)) {
                pollfd pfd{fd, POLLIN, 0};
                ::poll(&pfd, 1, 10);
                continue;
            }
            XEvent ev;
            XNextEvent(display_, &ev);
            if (ev.type == MappingNotify) {
                XRefreshKeyboardMapping(&ev.xmapping);
            } else if (ev.type == KeyPress) {
                key_press(ev.xkey);
            } else if (ev.type == SelectionNotify) {
                pasted(ev.xselection);
            }
        }
    }

    void key_press(XKeyEvent& key) {
        KeySym base = XLookupKeysym(&key, 0);
        const char* name = XKeysymToString(base);
        std::string modifiers;
        if (key.state & ControlMask) modifiers += "ctrl+";
        if (key.state & Mod1Mask) modifiers += "alt+";
        if (key.state & ShiftMask) modifiers += "shift+";
        char buffer[32];
        KeySym typed = NoSymbol;
        XLookupString(&key, buffer, sizeof buffer, &typed, nullptr);
        std::lock_guard<std::mutex> lock(mutex_);
        presses_.push_back({key.keycode, name ? name : "NoSymbol", modifiers});
        if (key.state & ControlMask) {
            if (typed == XK_v || typed == XK_V) {
                XConvertSelection(display_, clipboard_, utf8_, paste_, window_, key.time);
                XFlush(display_);
            }
            return;
        }
        append(typed);
    }

    void append(KeySym sym) {
        if (sym == XK_Return || sym == XK_KP_Enter) {
            text_ += '\n';
        } else if (sym == XK_Tab) {
            text_ += '\t';
        } else if (sym == XK_BackSpace) {
            std::size_t end = text_.size();
            while (end > 0 && (static_cast<unsigned char>(text_[end - 1]) & 0xC0) == 0x80) --end;
            if (end > 0) text_.erase(end - 1);
        } else if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) {
            append_utf8(text_, static_cast<char32_t>(sym));
        } else if ((sym & 0xFF000000) == 0x01000000) {
            append_utf8(text_, static_cast<char32_t>(sym & 0x00FFFFFF));
        } else if (sym >= XK_KP_0 && sym <= XK_KP_9) {
            text_ += static_cast<char>('0' + (sym - XK_KP_0));
        } else if (sym == XK_EuroSign) {
            append_utf8(text_, 0x20AC);
        }
    }

    void pasted(const XSelectionEvent& sel) {
        if (sel.property == None) return;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window_, paste_, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success &&
            data) {
            std::lock_guard<std::mutex> lock(mutex_);
            text_.append(reinterpret_cast<char*>(data), count);
        }
        if (data) XFree(data);
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = 0, utf8_ = 0, paste_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> refocus_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string text_;
    std::vector<Press> presses_;
};

}  // namespace vexmoro::testing
