#pragma once
// What the window manager of an X display says about the windows it manages: their stacking
// order, which one has the keyboard, their names. For tests that check where a window came.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vexmoro::testing {

class ManagedWindows {
public:
    explicit ManagedWindows(Display* display) : d_(display) {}

    // Managed windows, bottom to top.
    std::vector<unsigned long> stacking() const { return list("_NET_CLIENT_LIST_STACKING"); }
    unsigned long active() const {
        const auto a = list("_NET_ACTIVE_WINDOW");
        return a.empty() ? 0 : a[0];
    }
    std::vector<unsigned long> named(const std::string& name) const {
        std::vector<unsigned long> out;
        for (auto w : stacking())
            if (name_of(w) == name) out.push_back(w);
        return out;
    }
    // Whether `upper` is stacked above `lower` (both managed).
    bool above(unsigned long upper, unsigned long lower) const {
        const auto order = stacking();
        const auto u = std::find(order.begin(), order.end(), upper), l = std::find(order.begin(), order.end(), lower);
        return u != order.end() && l != order.end() && u > l;
    }
    std::string name_of(unsigned long w) const {
        // A window listed a moment ago may be gone by now (a notice replaced by the next): no fault.
        XSync(d_, False);
        auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        char* name = nullptr;
        std::string out;
        if (XFetchName(d_, w, &name) && name) {
            out = name;
            XFree(name);
        }
        XSync(d_, False);
        XSetErrorHandler(previous);
        return out;
    }

private:
    std::vector<unsigned long> list(const char* property) const {
        Atom actual;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> out;
        if (XGetWindowProperty(d_, DefaultRootWindow(d_), XInternAtom(d_, property, False), 0, 1024, False, XA_WINDOW,
                               &actual, &format, &count, &after, &data) == Success &&
            data && format == 32) {
            auto* items = reinterpret_cast<unsigned long*>(data);
            out.assign(items, items + count);
        }
        if (data) XFree(data);
        return out;
    }

    Display* d_;
};

}  // namespace vexmoro::testing
