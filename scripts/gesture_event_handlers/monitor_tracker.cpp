/*
 * Keeps the work area of each monitor found at construction and maps fractions of the active one
 * to desktop pixels. change_monitor picks the active monitor and refreshes the corner, size and
 * ratio that the conversion and the getters read, so it has to run before them; the constructor
 * sees to that.
 */
#include "gesture_event_handlers/monitor_tracker.hpp"

#include "common/errors.hpp"
#include "platform/platform.hpp"

namespace vexmoro {

MonitorTracker::MonitorTracker() {
    _monitors = _init_monitors();
    // Nothing sensible can be pointed at without a monitor.
    if (_monitors.empty()) throw RuntimeError("No display monitor was found");
    // _current_monitor starts at -1, so this first call makes monitor 0 active.
    change_monitor();
}

std::map<int, MonitorTracker::Rectangle> MonitorTracker::_init_monitors() {
    std::map<int, Rectangle> monitors;
    int number = 0;
    // Numbers run from 0 without gaps, which the wrap in change_monitor relies on.
    for (const auto& m : platform::screens().enum_display_monitors())
        monitors[number++] = {m.work.left, m.work.top, m.work.right, m.work.bottom};
    return monitors;
}

void MonitorTracker::change_monitor() {
    if (_current_monitor == static_cast<int>(_monitors.size()) - 1)
        _current_monitor = 0;
    else
        _current_monitor += 1;
    const Rectangle& r = _monitors.at(_current_monitor);
    _top_left = std::make_pair(r[0], r[1]);
    _update_proportions();
}

void MonitorTracker::_update_proportions() {
    const Rectangle& r = _monitors.at(_current_monitor);
    _screen_width = r[2] - r[0];
    _screen_height = r[3] - r[1];
    _screen_ratio = static_cast<double>(*_screen_width) / static_cast<double>(*_screen_height);
}

// With a work area from x = 1920 to 3840, a fraction of 0.5 gives 1920 + 0.5 * 1920 = 2880.
std::pair<double, double> MonitorTracker::convert_xy(double x_screen_percent, double y_screen_percent) const {
    return {_top_left->first + x_screen_percent * *_screen_width,
            _top_left->second + y_screen_percent * *_screen_height};
}

std::array<int, 2> MonitorTracker::get_monitor_size() const { return {*_screen_width, *_screen_height}; }


ActionTable monitor_tracker_actions(const std::shared_ptr<MonitorTracker>& monitor_tracker) {
    return {{"change_monitor", bind_action(monitor_tracker, "change_monitor", &MonitorTracker::change_monitor)}};
}

}  // namespace vexmoro
