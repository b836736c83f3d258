#pragma once
// What a window of any program on an X display shows, as a person would see it: found by its
// title among the window manager's clients, its pixels read from the server.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace vexmoro::testing {

// The pixels of `window` (BGR); empty when they cannot be read.
inline cv::Mat capture_window(Display* display, Window window) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a)) return {};
    XImage* img = XGetImage(display, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    cv::Mat out;
    if (!img) return out;
    out.create(a.height, a.width, CV_8UC3);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            out.at<cv::Vec3b>(y, x) = cv::Vec3b(p & 0xff, (p >> 8) & 0xff, (p >> 16) & 0xff);
        }
    XDestroyImage(img);
    return out;
}

// The window manager's client titled `title` on `display` (DISPLAY when empty); 0 when none.
inline Window find_window(Display* display, const std::string& title) {
    auto property = [display](Window w, const char* name, Atom type) {
        Atom actual;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> out;
        if (XGetWindowProperty(display, w, XInternAtom(display, name, False), 0, 4096, False, type, &actual, &format,
                               &n, &after, &data) == Success &&
            data) {
            if (format == 32) out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + n);
            if (format == 8) out.assign(data, data + n);
            XFree(data);
        }
        return out;
    };
    for (auto w : property(DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW)) {
        auto name = property(w, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False));
        if (std::string(name.begin(), name.end()) == title) return w;
    }
    return 0;
}

}  // namespace vexmoro::testing
