/*
 * Drives a synthetic pen from camera points. Moving places the system cursor through the area of
 * interest and two smoothers; the pen calls read that cursor back and act there, so a move has to
 * come before the contact it aims. Pressure and eraser switch are stored and take effect with a
 * later pen call.
 */
#include "gesture_event_handlers/desktop_pen.hpp"

#include <cmath>

#include "common/estimate_checks.hpp"
#include "common/formatting.hpp"
#include "gesture_event_handlers/area_of_interest.hpp"
#include "platform/platform.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {
int pen_window() { return static_cast<int>(Config::getinstance().get_data("handlers/mouse/smoothing").as_int()); }
}  // namespace

DesktopPenInput::DesktopPenInput(AreaOfInterest* aoi, double Pressure, bool Erase)
    : _cursor(), _pen(), _pressure(Pressure), _erase(Erase), _x_smoother(pen_window()), _y_smoother(pen_window()),
      _aoi(aoi) {}

uint32_t DesktopPenInput::pressure_field() const {
    // The record's field is an unsigned 32-bit number; the value goes in unchanged (wrapped).
    return static_cast<uint32_t>(float_to_int64(_pressure));
}

void DesktopPenInput::move_cursor(double cam_x, double cam_y) {
    // Dropped before the smoothers, so a bad point does not linger in the mean.
    if (!usable_point(cam_x, cam_y)) return;
    auto [x, y] = _aoi->convert_xy(cam_x, cam_y);
    double sx = _x_smoother.smooth(x);
    double sy = _y_smoother.smooth(y);
    _cursor.set_position(sx, sy);
}

void DesktopPenInput::press() {
    // The contact point is the cursor as the system reports it, not the last smoothed value; if it
    // cannot be read, no pen-down is sent.
    if (auto p = platform::input().get_cursor_pos()) _pen.pendown({p->x, p->y}, pressure_field(), _erase);
}

void DesktopPenInput::update_pen() {
    // The eraser switch is not passed here, so a change during a stroke is handed over with the
    // next press or tap.
    if (auto p = platform::input().get_cursor_pos()) _pen.update_pen_info({p->x, p->y}, pressure_field());
}

void DesktopPenInput::release() {
    if (auto p = platform::input().get_cursor_pos()) _pen.penup({p->x, p->y});
}

void DesktopPenInput::tap() {
    if (auto p = platform::input().get_cursor_pos()) _pen.pentap({p->x, p->y}, pressure_field(), _erase);
}

// Stores the value without sending anything; a pen already down gets it with the next update_pen.
void DesktopPenInput::update_pressure(double pressure) { _pressure = pressure; }
void DesktopPenInput::eraser_activate() { _erase = true; }
void DesktopPenInput::eraser_deactivate() { _erase = false; }


ActionTable desktop_pen_actions(const std::shared_ptr<DesktopPenInput>& pen) {
    return {
        {"move_cursor", bind_action(pen, "move_cursor", &DesktopPenInput::move_cursor)},
        {"tap", bind_action(pen, "tap", &DesktopPenInput::tap)},
        {"press", bind_action(pen, "press", &DesktopPenInput::press)},
        {"release", bind_action(pen, "release", &DesktopPenInput::release)},
        {"update_pressure", bind_action(pen, "update_pressure", &DesktopPenInput::update_pressure)},
        {"eraser_activate", bind_action(pen, "eraser_activate", &DesktopPenInput::eraser_activate)},
        {"eraser_deactivate", bind_action(pen, "eraser_deactivate", &DesktopPenInput::eraser_deactivate)},
        {"update_pen", bind_action(pen, "update_pen", &DesktopPenInput::update_pen)},
    };
}

}  // namespace vexmoro
