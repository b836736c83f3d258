#pragma once
// Monitors, work areas and screen sizes.
#include <string>
#include <vector>

namespace vexmoro::platform {

// Rectangles as Windows reports them: right and bottom lie one past the last pixel.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

struct MonitorInfo {
    Rect monitor;  // desktop pixels, origin at the primary monitor's top-left corner
    Rect work;     // the monitor less task bars and docks
    bool primary = false;
    std::string name;
};

// System metric indexes.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_XVIRTUALSCREEN = 76;
inline constexpr int SM_YVIRTUALSCREEN = 77;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;

class Screens {
public:
    virtual ~Screens() = default;
    // Every monitor, in the system's enumeration order.
    virtual std::vector<MonitorInfo> enum_display_monitors() = 0;
    // Primary screen and virtual screen sizes by metric index; 0 for an unknown index.
    virtual int get_system_metrics(int index) = 0;
};

}  // namespace vexmoro::platform
