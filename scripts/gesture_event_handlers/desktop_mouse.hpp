#pragma once
// Mouse actions: the moving-mean smoother shared by the pointer handlers, the mouse and keyboard
// controllers through which the actions reach the system, the common mouse actions
// (`BaseMouse`), the mouse steered by monitor fractions (`DesktopMouse`) and the mouse steered
// by camera fractions through the area of interest (`AOIMouse`).
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gesture_event_handlers/handler_action_tables.hpp"

namespace vexmoro {

class MonitorTracker;
class AreaOfInterest;
class RunContext;

// Moving mean over the last `smoothing_frames` values; starts empty and is never cleared.
class Smoother {
public:
    // The window must hold at least one value (ValueError otherwise).
    explicit Smoother(int smoothing_frames);
    double smooth(double val);

    std::deque<double> _smoothing_buffer;
    std::size_t _smoothing_frames;
};

enum class MouseButton { left, right };

// Mouse input as the system takes it. Keeps no state: it does not know which buttons are down.
class MouseController {
public:
    // Places the cursor; each coordinate truncated toward zero.
    void set_position(double x, double y);
    // Moves the cursor from where it stands; the sums are truncated. Does nothing when the
    // cursor position cannot be read.
    void move(double dx, double dy);
    void press(MouseButton button);
    void release(MouseButton button);
    void click(MouseButton button, int count = 1);
    // One wheel input of amount notches (positive: forward); nothing for exactly 0.
    void scroll(double amount);
};

// Holds keys down for the mouse's zoom step.
class KeyboardController {
public:
    void press(unsigned virtual_key);
    void release(unsigned virtual_key);
};

// One relative mouse motion (the system applies the user's pointer speed to it).
void set_pos(double dx, double dy);

class BaseMouse {
public:
    // Reads the smoothing and speed settings.
    BaseMouse();
    virtual ~BaseMouse() = default;

    std::pair<double, double> _smooth_mouse(double x, double y);
    void move_cursor_pixel(double pixel_x, double pixel_y);
    void move_cursor_relative(double change_x, double change_y);
    void left_press();
    void left_release();
    void right_press();
    void right_release();
    void left_click();
    void right_click();
    void double_click();
    void scroll(double speed = 5.0);
    void zoom(double speed = 5.0);

    MouseController _mouse;
    Smoother _mouse_x_smoother;
    Smoother _mouse_y_smoother;
    Smoother _zoom_smoother;
    double _zoom_multiplier;
    double _scroll_multiplier;
    std::vector<int64_t> _cursor_xy{0, 0};
    int _mouse_smoothing = 5;
    std::vector<double> _mouse_buffer_x;
    std::vector<double> _mouse_buffer_y;
};

class DesktopMouse : public BaseMouse {
public:
    explicit DesktopMouse(MonitorTracker* monitor_tracker);
    // Fractions of the active monitor's work area; a point not on or near it is dropped
    // (common/estimate_checks.hpp), as are unusable relative steps and wheel amounts.
    void move_cursor(double screen_precent_x, double screen_precent_y);

    MonitorTracker* _monitor_tracker;
};

class AOIMouse : public BaseMouse {
public:
    // `context`: where the current mode's traits are read at each move.
    AOIMouse(AreaOfInterest* aoi, const RunContext& context);
    // Camera fractions: placed through the area of interest, or, while the current mode is a
    // shooter mode, turned into steering moves by the mode's handedness. A point not on or near
    // the picture is dropped.
    void move_cursor(double cam_x, double cam_y);

    AreaOfInterest* _aoi;
    const RunContext& _context;
};

// Function name -> action, for the handler names "DesktopMouse" and "AOIMouse".
ActionTable desktop_mouse_actions(const std::shared_ptr<DesktopMouse>& mouse);
ActionTable aoi_mouse_actions(const std::shared_ptr<AOIMouse>& mouse);

}  // namespace vexmoro
