#pragma once
// The pen handler: moves the cursor from camera points through the area of interest and puts
// the synthetic pen down, moves it and lifts it at the cursor, with a stored pressure and an
// eraser switch.
#include "gesture_event_handlers/desktop_mouse.hpp"
#include "gesture_event_handlers/handler_action_tables.hpp"
#include "gesture_event_handlers/pen_input.hpp"

namespace vexmoro {

class AreaOfInterest;

class DesktopPenInput {
public:
    explicit DesktopPenInput(AreaOfInterest* aoi, double Pressure = 500, bool Erase = false);

    // Camera fractions; a point not on or near the picture is dropped.
    void move_cursor(double cam_x, double cam_y);
    void press();
    void update_pen();
    void release();
    void tap();
    void update_pressure(double pressure);
    void eraser_activate();
    void eraser_deactivate();

    MouseController _cursor;
    Pen _pen;
    double _pressure;
    bool _erase;
    Smoother _x_smoother;
    Smoother _y_smoother;
    AreaOfInterest* _aoi;

private:
    uint32_t pressure_field() const;
};

// Function name -> action, for the handler name "DesktopPenInput".
ActionTable desktop_pen_actions(const std::shared_ptr<DesktopPenInput>& pen);

}  // namespace vexmoro
