#pragma once
// The rectangle in the middle of the camera image that stands for the whole active monitor:
// hand points inside it map onto the monitor. It has the active monitor's aspect ratio and a
// height chosen from the configured spacing levels, and it is shown in the preview window.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gesture_event_handlers/handler_action_tables.hpp"

namespace vexmoro {

class View;
class MonitorTracker;
class RunContext;

class AreaOfInterest {
public:
    // Shows the area at `current_spacing` at once. Fails when a setting is missing, or when the
    // level is invalid. `context`: the current mode, whose traits place the shooter steering.
    AreaOfInterest(View* view, MonitorTracker* monitor_tracker, const RunContext& context, int current_spacing = 0);

    // Shows the area at `level`; without a level hides it (the conversion keeps the last level).
    // An invalid level fails with a runtime error and changes nothing.
    void update_spacing_level(std::optional<int> level = std::nullopt);
    // Camera fractions to desktop pixels of the active monitor, clamped to the configured bounds.
    std::pair<double, double> convert_xy(double x_cam_percent, double y_cam_percent) const;
    // Camera fractions to the shooter steering's scale of the virtual screen, for the current
    // mode's handedness.
    std::pair<double, double> convert_xy_fps(double x_cam_percent, double y_cam_percent) const;

    int _screen_width = 0;
    int _screen_height = 0;
    int _cam_height = 0;
    int _cam_width = 0;
    double _cam_ratio = 0;
    MonitorTracker* _monitor_tracker;
    View* _view;
    double _screen_x_bound = 0;
    double _screen_y_bound = 0;
    std::vector<double> _spacing_levels;
    double _current_height_spacing = 0;
    double _current_width_spacing = 0;
    const RunContext& _context;
};

// Function name -> action, for the handler name "AreaOfInterest".
ActionTable area_of_interest_actions(const std::shared_ptr<AreaOfInterest>& aoi);

}  // namespace vexmoro
