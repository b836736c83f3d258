/*
 * Follows one hand gesture slot as a pen stroke, with _click_held marking the span between press
 * and release. _check_state keeps the event active until update has seen the slot empty and sent
 * the release. Pressure comes last in an update, after the stroke calls, and is skipped when the
 * palm height is unavailable.
 */
#include "gesture_events/pen_drag_event.hpp"

#include <algorithm>
#include <cmath>

#include "gesture_events/hand_event_helpers.hpp"
#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {
constexpr double kMaxPressure = 1024;
}

PenDragEvent::PenDragEvent(const std::string& gesture_type)
    : SimpleGestureEvent({gesture_type}, {"update", "update_pressure", "press", "release"}, {"hand"}),
      _gesture_type(gesture_type) {
    _gestures = {{"hand", {{gesture_type, nullptr}}}};
    auto& config = Config::getinstance();
    config.get_data("events/click_press/frames_for_press");
    _max_pressure = config.get_data("handlers/pen/max_depth").as_float();
    _min_pressure = config.get_data("handlers/pen/min_depth").as_float();
    _depth_range = config.get_data("handlers/pen/depth_range").as_float();
    _pressure_enabled = config.get_data("handlers/pen/pressure_enabled").truthy();
}

bool PenDragEvent::_check_state() {
    _state = _slot() != nullptr || _click_held;
    return _state;
}

int PenDragEvent::_calculate_pressure(double palm_height) const {
    const double increment = _depth_range / kMaxPressure;
    double pressure;
    // With bounds 0.1 and 0.3 and a range of 0.2, a height of 0.2 lies halfway and gives 512. The
    // lower bound is tested first, so it wins if the bounds overlap.
    if (palm_height <= _min_pressure) pressure = 0;
    else if (palm_height >= _max_pressure) pressure = kMaxPressure;
    else pressure = (palm_height - _min_pressure) / increment;
    // A configured range that disagrees with the bounds must not send pressure outside the pen's
    // scale (a range of 0 gives the full pressure between the bounds).
    if (std::isnan(pressure)) pressure = 0;
    // The clamp comes before the cast, because converting an infinite or too large double to int
    // is undefined.
    return static_cast<int>(std::clamp(pressure, 0.0, kMaxPressure));
}

void PenDragEvent::update() {
    // The first frame sends press and then, further down, update as well, so the stroke's starting
    // point is not skipped.
    if (_state && !_click_held) {
        _click_held = true;
        _press();
    }
    if (_click_held) {
        if (!_slot()) {
            _click_held = false;
            _state = false;
            _release();
        } else {
            _update();
        }
    }
    // The flag is tested again because the block above may just have released the pen; no pressure
    // may follow a release.
    if (!_pressure_enabled || !_click_held) return;
    auto position = hand_position_of(_slot());
    auto height = position ? position->get_palm_height() : std::nullopt;
    if (!height) return;
    _update_pressure(_calculate_pressure(*height));
}

void PenDragEvent::force_deactivate() {
    if (!_click_held) return;
    // Cleared first, so removing the event twice releases once.
    _click_held = false;
    _release();
}

}  // namespace vexmoro
