#pragma once
// The work areas of all monitors and the active one; turns fractions of the active monitor's
// work area into desktop pixels.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "gesture_event_handlers/handler_action_tables.hpp"
#include "platform/screens.hpp"

namespace vexmoro {

class MonitorTracker {
public:
    using Rectangle = std::array<int, 4>;  // left, top, right, bottom (right and bottom one past)

    // Enumerates the monitors and makes the first one reported active. Fails with a
    // RuntimeError when the system reports no monitor at all.
    MonitorTracker();

    // Makes the next monitor in enumeration order active, wrapping from the last to the first.
    void change_monitor();
    // Desktop pixels of the point at these fractions of the active work area: not rounded and
    // not clamped.
    std::pair<double, double> convert_xy(double x_screen_percent, double y_screen_percent) const;
    // [width, height] of the active work area.
    std::array<int, 2> get_monitor_size() const;
    double get_screen_ratio() const { return *_screen_ratio; }

    // A new map of monitor number (enumeration order) to work area.
    static std::map<int, Rectangle> _init_monitors();
    void _update_proportions();

    std::map<int, Rectangle> _monitors;
    int _current_monitor = -1;
    std::optional<std::pair<int, int>> _top_left;
    std::optional<int> _screen_width;
    std::optional<int> _screen_height;
    std::optional<double> _screen_ratio;
};

// Function name -> action, for the handler name "MonitorTracker".
ActionTable monitor_tracker_actions(const std::shared_ptr<MonitorTracker>& monitor_tracker);

}  // namespace vexmoro
