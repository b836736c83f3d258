/*
 * Takes the virtual screen's corner and size from the screens service and turns desktop pixels
 * into device units by shifting and clamping.
 */
#include "platform/uinput_screen_area.hpp"

#include <algorithm>

namespace vexmoro::platform {

ScreenArea ScreenArea::of(Screens& screens) {
    ScreenArea a;
    a.left = screens.get_system_metrics(SM_XVIRTUALSCREEN);
    a.top = screens.get_system_metrics(SM_YVIRTUALSCREEN);
    // At least 1, so that the upper bound of the clamps below cannot fall under 0.
    a.width = std::max(1, screens.get_system_metrics(SM_CXVIRTUALSCREEN));
    a.height = std::max(1, screens.get_system_metrics(SM_CYVIRTUALSCREEN));
    return a;
}

// With left = -1920 and width = 3840, x = 0 gives 1920 and x = 5000 gives 3839.
int32_t ScreenArea::device_x(int32_t x) const {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{x} - left, 0, width - 1));
}

int32_t ScreenArea::device_y(int32_t y) const {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{y} - top, 0, height - 1));
}

}  // namespace vexmoro::platform
