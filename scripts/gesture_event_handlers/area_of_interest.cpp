/*
 * Maps hand positions, given as fractions of the camera image, to screen positions. The
 * constructor reads the screen size, frame size and settings, then sets a spacing level;
 * convert_xy depends on the two spacings kept from the last valid level. convert_xy_fps ignores
 * the spacings and uses the mode's handedness at the time of the call instead.
 */
#include "gesture_event_handlers/area_of_interest.hpp"

#include <algorithm>

#include "gesture_event_handlers/monitor_tracker.hpp"
#include "common/named_args.hpp"
#include "core/run_context.hpp"
#include "platform/platform.hpp"
#include "tools/config.hpp"
#include "tools/view.hpp"

namespace vexmoro {
namespace {

// Linear interpolation of v from [a, b] onto [c, d], held at the ends outside the range.
double interpolate(double v, double a, double b, double c, double d) {
    // The two end tests also keep the division from being reached when a equals b.
    if (v <= a) return c;
    if (v >= b) return d;
    return c + (v - a) * (d - c) / (b - a);
}

}  // namespace

AreaOfInterest::AreaOfInterest(View* view, MonitorTracker* monitor_tracker, const RunContext& context,
                               int current_spacing)
    : _monitor_tracker(monitor_tracker), _view(view), _context(context) {
    // The virtual screen is the rectangle around all monitors, not just the primary one.
    _screen_width = platform::screens().get_system_metrics(platform::SM_CXVIRTUALSCREEN);
    _screen_height = platform::screens().get_system_metrics(platform::SM_CYVIRTUALSCREEN);
    // The frame size arrives as height first, then width.
    std::tie(_cam_height, _cam_width) = _view->get_frame_size();
    _cam_ratio = static_cast<double>(_cam_width) / static_cast<double>(_cam_height);
    Config& config = Config::getinstance();
    _screen_y_bound = config.get_data("handlers/aoi/screen_y_bound").as_float();
    _screen_x_bound = config.get_data("handlers/aoi/screen_x_bound").as_float();
    for (const Setting& level : config.get_data("handlers/aoi/spacing_levels").elements())
        _spacing_levels.push_back(level.as_float());
    // Must come last: it picks from _spacing_levels and divides by _cam_ratio, both set above.
    update_spacing_level(current_spacing);
}

void AreaOfInterest::update_spacing_level(std::optional<int> level) {
    if (!level) {
        _view->update_display_element("area_of_interest_element", ElementArgs{});
        return;
    }
    const int count = static_cast<int>(_spacing_levels.size());
    // Checked before either spacing is assigned, so a refused level leaves the old pair intact.
    // With three levels, 0 to 2 pass.
    if (*level >= count || *level < 0)
        throw ValuesRuntimeError({Value("Attempt to set AOI to an invalid spacing level: "), Value(*level),
                                  Value(". Available levels are 0 - "), Value(count - 1)});
    _current_height_spacing = _spacing_levels[static_cast<std::size_t>(*level)];
    // Spacings are fractions of different lengths, hence the division by the camera's ratio. On a
    // 640 x 480 frame with a 16:9 monitor, height 0.3 gives width 0.4: 256 x 144 pixels, again
    // 16:9.
    _current_width_spacing = _current_height_spacing * _monitor_tracker->get_screen_ratio() / _cam_ratio;
    // The overlay sits where the current mode steers: shifted for a shooter mode, by its handedness.
    const ModeTraits mode = _context.mode_traits();
    _view->update_display_element("area_of_interest_element",
                                  ElementArgs{{"width_spacing", Value(_current_width_spacing)},
                                              {"height_spacing", Value(_current_height_spacing)},
                                              {"shooter", Value(mode.shooter)},
                                              {"left_handed", Value(mode.left_handed)}});
}

std::pair<double, double> AreaOfInterest::convert_xy(double x_cam_percent, double y_cam_percent) const {
    // Measured from the image centre, so that dividing by the spacing stretches the area evenly to
    // both sides.
    double x = x_cam_percent - 0.5;
    double y = y_cam_percent - 0.5;
    // With a spacing of 0.4, a camera y of 0.6 becomes 0.1 / 0.4 + 0.5 = 0.75 of the monitor; 0.3
    // and 0.7 reach its edges, 0 and 1.
    double y_screen = y / _current_height_spacing + 0.5;
    double x_screen = x / _current_width_spacing + 0.5;
    // Clamped while still a fraction, before the monitor tracker turns it into desktop pixels.
    y_screen = std::max(0.0, std::min(y_screen, _screen_y_bound));
    x_screen = std::max(0.0, std::min(x_screen, _screen_x_bound));
    return _monitor_tracker->convert_xy(x_screen, y_screen);
}

std::pair<double, double> AreaOfInterest::convert_xy_fps(double x_cam_percent, double y_cam_percent) const {
    // The ranges take the frame to be 640 x 480: a quarter of it is stretched onto 640 x 480.
    double x = x_cam_percent * _cam_width;
    double y = y_cam_percent * _cam_height;
    // The left-handed mode uses the left half of the frame and the other the right half: x = 160
    // and x = 480 respectively both give 320.
    double x_new = _context.mode_traits().left_handed ? interpolate(x, 0, 320, 0, 640)
                                                      : interpolate(x, 320, 640, 0, 640);
    double y_new = interpolate(y, 0, 240, 0, 480);
    int primary_height = platform::screens().get_system_metrics(platform::SM_CYSCREEN);
    int primary_width = platform::screens().get_system_metrics(platform::SM_CXSCREEN);
    // Both shifts are zero when the primary monitor is the whole virtual screen.
    y_new = y_new - (_screen_height - primary_height);
    x_new = x_new - (_screen_width - primary_width);
    // On a single 1920 x 1080 monitor, 320 and 240 come out as 960 and 540.
    return {x_new / 640.0 * _screen_width, y_new / 480.0 * _screen_height};
}


ActionTable area_of_interest_actions(const std::shared_ptr<AreaOfInterest>& aoi) {
    return {{"update_spacing_level", bind_action(aoi, "update_spacing_level", &AreaOfInterest::update_spacing_level, {Value()})}};
}

}  // namespace vexmoro
