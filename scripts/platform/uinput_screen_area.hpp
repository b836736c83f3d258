#pragma once
// The area an absolute virtual device (touch screen, pen tablet) spans: the whole X screen,
// all monitors together, as the display server maps such devices. Desktop pixels (origin at the
// primary monitor's top-left corner) become device units by the same shift onto the root window
// that the mouse back end makes.
#include <cstdint>

#include "platform/screens.hpp"

namespace vexmoro::platform {

struct ScreenArea {
    int left = 0;  // desktop coordinates of the root window's top-left corner
    int top = 0;
    int width = 1;
    int height = 1;

    // The virtual screen as the screens service reports it.
    static ScreenArea of(Screens& screens);
    // Device units of a desktop pixel; points off the screen land on its edge.
    int32_t device_x(int32_t x) const;
    int32_t device_y(int32_t y) const;
};

// Device units per millimetre given to the position axes (about 100 dots per inch), so that
// the display server can tell the size of contacts and strokes.
inline constexpr int32_t SCREEN_UNITS_PER_MM = 4;

}  // namespace vexmoro::platform
