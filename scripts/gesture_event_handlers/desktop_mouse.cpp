/*
 * Turns gesture points and amounts into system mouse and key input. A camera or monitor fraction
 * is checked, converted to pixels, averaged over recent values and placed as the cursor; in a
 * shooter mode the AOI mouse sends relative motions instead. Buttons, wheel and the Ctrl key of a
 * zoom leave as separate input records through the two controllers. The smoothers and aim buffers
 * live as long as the mouse object, so a result depends on earlier calls too. The table functions
 * at the end give the methods the names by which a handler action is found.
 */
#include "gesture_event_handlers/desktop_mouse.hpp"

#include <cmath>
#include <optional>

#include "common/errors.hpp"
#include "common/estimate_checks.hpp"
#include "core/run_context.hpp"
#include "common/formatting.hpp"
#include "gesture_event_handlers/area_of_interest.hpp"
#include "gesture_event_handlers/monitor_tracker.hpp"
#include "platform/key_table.hpp"
#include "platform/platform.hpp"
#include "tools/config.hpp"

namespace vexmoro {

using platform::InputRecord;

namespace {

int trunc_int(double v) { return float_to_int(v); }

int read_window(const std::string& path) {
    // A setting below 1 passes through here and is refused by the Smoother constructor, so the
    // mouse object is then not built.
    return static_cast<int>(Config::getinstance().get_data(path).as_int());
}

// The steering move along one axis: forward beyond the upper limit, backward below the lower one
// (reference-frame pixels), none in between; the step is the fraction times 70, truncated.
std::optional<int> steering_step(double fraction, double reference, double upper, double lower) {
    constexpr double speed = 70;
    // For limits 250 and 100 on 640 pixels, a fraction of 0.5 is 320 pixels and gives 35; 0.1 is
    // 64 pixels and gives -7; 0.3 is 192 pixels and gives no step.
    const double pixels = fraction * reference;
    if (pixels > upper) return trunc_int(fraction * speed);
    if (pixels < lower) return -trunc_int(fraction * speed);
    return std::nullopt;
}

// Shifts `value` into the fixed-length buffer and returns the buffer's mean, truncated.
int64_t aim_mean(std::vector<double>& buffer, double value) {
    // The oldest value leaves before the new one enters, which keeps the length constant; the
    // buffer must therefore not be empty. Five zeros fed with 100 give 20, then 40, and reach 100
    // on the fifth call.
    buffer.erase(buffer.begin());
    buffer.push_back(value);
    double sum = 0;
    for (double v : buffer) sum += v;
    return static_cast<int64_t>(std::trunc(sum / static_cast<double>(buffer.size())));
}

}  // namespace

// ---------------------------------------------------------------- Smoother

Smoother::Smoother(int smoothing_frames) {
    // Tested before the cast, which would turn a negative window into a huge one that is never
    // full; a window of 0 would make smooth() pop from an empty deque.
    if (smoothing_frames < 1) throw ValueError("A smoothing window needs at least one value");
    _smoothing_frames = static_cast<std::size_t>(smoothing_frames);
}

// Until the window is full the divisor is the number of values held, so the first result is the
// value itself. With a window of 3, the inputs 10, 20, 30, 40 give 10, 15, 20, 30.
double Smoother::smooth(double val) {
    if (_smoothing_buffer.size() == _smoothing_frames) _smoothing_buffer.pop_front();
    _smoothing_buffer.push_back(val);
    double sum = 0;
    for (double v : _smoothing_buffer) sum += v;
    return sum / static_cast<double>(_smoothing_buffer.size());
}

// ---------------------------------------------------------------- controllers

void MouseController::set_position(double x, double y) { platform::input().set_cursor_pos(trunc_int(x), trunc_int(y)); }

// From x = 100 a dx of 0.7 stays at 100, while a dx of -0.7 makes 99.3 and lands on 99.
void MouseController::move(double dx, double dy) {
    auto at = platform::input().get_cursor_pos();
    if (!at) return;
    set_position(at->x + dx, at->y + dy);
}

void MouseController::press(MouseButton button) {
    // Zero offsets and no move flag: the button acts where the cursor stands.
    platform::input().send_one(InputRecord::mouse(
        0, 0, 0, button == MouseButton::left ? platform::MOUSEEVENTF_LEFTDOWN : platform::MOUSEEVENTF_RIGHTDOWN));
}

void MouseController::release(MouseButton button) {
    platform::input().send_one(InputRecord::mouse(
        0, 0, 0, button == MouseButton::left ? platform::MOUSEEVENTF_LEFTUP : platform::MOUSEEVENTF_RIGHTUP));
}

// Each round is a full down and up pair, so no button stays held afterwards; a count of 0 or less
// sends nothing. Two rounds in quick succession are what the system takes for a double click.
void MouseController::click(MouseButton button, int count) {
    for (int i = 0; i < count; ++i) {
        press(button);
        release(button);
    }
}

void MouseController::scroll(double amount) {
    if (amount == 0 || !usable_scroll(amount)) return;
    // The wheel field is unsigned but is read as signed, so a backward amount travels as its two's
    // complement. An amount of 1.5 becomes 180, and -1 becomes -120.
    auto data = static_cast<int32_t>(std::trunc(amount * platform::WHEEL_DELTA));
    platform::input().send_one(InputRecord::mouse(0, 0, static_cast<uint32_t>(data), platform::MOUSEEVENTF_WHEEL));
}

void KeyboardController::press(unsigned virtual_key) {
    // The scan code goes along with the virtual key for programs that look at scan codes instead
    // of virtual keys.
    auto scan = platform::input().map_virtual_key(virtual_key, platform::MAPVK_VK_TO_VSC);
    platform::input().send_one(
        InputRecord::key(static_cast<uint16_t>(virtual_key), static_cast<uint16_t>(scan), 0));
}

void KeyboardController::release(unsigned virtual_key) {
    auto scan = platform::input().map_virtual_key(virtual_key, platform::MAPVK_VK_TO_VSC);
    platform::input().send_one(InputRecord::key(static_cast<uint16_t>(virtual_key), static_cast<uint16_t>(scan),
                                                platform::KEYEVENTF_KEYUP));
}

void set_pos(double dx, double dy) {
    // Without the absolute flag the two numbers are offsets from the present position, not a place
    // on the screen.
    platform::input().send_one(InputRecord::mouse(trunc_int(dx), trunc_int(dy), 0, platform::MOUSEEVENTF_MOVE));
}

// ---------------------------------------------------------------- BaseMouse

BaseMouse::BaseMouse()
    : _mouse(),
      _mouse_x_smoother(read_window("handlers/mouse/smoothing")),
      _mouse_y_smoother(read_window("handlers/mouse/smoothing")),
      _zoom_smoother(read_window("handlers/zoom/smoothing")),
      _zoom_multiplier(Config::getinstance().get_data("handlers/zoom/speed").as_float()),
      _scroll_multiplier(Config::getinstance().get_data("handlers/scroll/speed").as_float()) {
    // aim_mean removes a value before it adds one, so both buffers need their full length from the
    // start. That length is the member's fixed 5, not the configured smoothing, and the zeros pull
    // the first four means towards 0.
    _mouse_buffer_x.assign(static_cast<std::size_t>(_mouse_smoothing), 0.0);
    _mouse_buffer_y.assign(static_cast<std::size_t>(_mouse_smoothing), 0.0);
}

std::pair<double, double> BaseMouse::_smooth_mouse(double x, double y) {
    double sx = _mouse_x_smoother.smooth(x);
    double sy = _mouse_y_smoother.smooth(y);
    return {sx, sy};
}

void BaseMouse::move_cursor_pixel(double pixel_x, double pixel_y) {
    auto [x, y] = _smooth_mouse(pixel_x, pixel_y);
    _mouse.set_position(x, y);
}

void BaseMouse::move_cursor_relative(double change_x, double change_y) {
    // Relative steps bypass the smoothers, so they neither lag nor disturb the averages used for
    // absolute placing.
    if (usable_step(change_x, change_y)) _mouse.move(change_x, change_y);
}

void BaseMouse::left_press() { _mouse.press(MouseButton::left); }
void BaseMouse::left_release() { _mouse.release(MouseButton::left); }
void BaseMouse::right_press() { _mouse.press(MouseButton::right); }
void BaseMouse::right_release() { _mouse.release(MouseButton::right); }
void BaseMouse::left_click() { _mouse.click(MouseButton::left, 1); }
void BaseMouse::right_click() { _mouse.click(MouseButton::right, 1); }
void BaseMouse::double_click() { _mouse.click(MouseButton::left, 2); }

void BaseMouse::scroll(double speed) { _mouse.scroll(speed * _scroll_multiplier); }

void BaseMouse::zoom(double speed) {
    // Checked before the smoother, which would hold a wild amount for its whole window.
    if (!usable_scroll(speed * _zoom_multiplier)) return;
    KeyboardController keyboard;
    // A wheel turn with Ctrl held is what many programs take as zoom, so the key must be down
    // before the wheel input and up after it.
    keyboard.press(platform::VK_CONTROL);
    try {
        // The mean runs across calls, so a change of direction takes effect with a delay: with a
        // window of 3, the amounts 5, 5, -5 end in a wheel turn of about +1.67.
        double amount = _zoom_smoother.smooth(speed * _zoom_multiplier);
        _mouse.scroll(amount);
    } catch (...) {
        // Without this release an exception would leave Ctrl held down for the whole system.
        keyboard.release(platform::VK_CONTROL);
        throw;
    }
    keyboard.release(platform::VK_CONTROL);
}

// ---------------------------------------------------------------- DesktopMouse

DesktopMouse::DesktopMouse(MonitorTracker* monitor_tracker) : BaseMouse(), _monitor_tracker(monitor_tracker) {}

void DesktopMouse::move_cursor(double screen_precent_x, double screen_precent_y) {
    // Rejected before the conversion and the smoothers, where one bad point would distort the mean
    // for a whole window. The tracker is not owned: it must be non-null and outlive this object.
    if (!usable_point(screen_precent_x, screen_precent_y)) return;
    auto [x, y] = _monitor_tracker->convert_xy(screen_precent_x, screen_precent_y);
    move_cursor_pixel(x, y);
}

// ---------------------------------------------------------------- AOIMouse

AOIMouse::AOIMouse(AreaOfInterest* aoi, const RunContext& context) : BaseMouse(), _aoi(aoi), _context(context) {}

void AOIMouse::move_cursor(double cam_x, double cam_y) {
    if (!usable_point(cam_x, cam_y)) return;
    // Read once per move, so a single call works with one set of traits while a mode change takes
    // effect at the next call.
    const ModeTraits mode = _context.mode_traits();
    if (!mode.shooter) {
        auto [x, y] = _aoi->convert_xy(cam_x, cam_y);
        move_cursor_pixel(x, y);
        return;
    }
    // Steering: zones of a 640 x 480 frame; the step grows with the coordinate itself.
    if (mode.left_handed)
        if (auto step = steering_step(cam_x, 640, 250, 100)) set_pos(*step, 0);
    // The right-hand zones lie further right: 0.9 is 576 pixels and steps 63, 0.5 is 320 pixels
    // and steps -35, and between 390 and 540 pixels nothing is sent.
    if (mode.right_handed)
        if (auto step = steering_step(cam_x, 640, 540, 390)) set_pos(*step, 0);
    if (auto step = steering_step(cam_y, 480, 160, 90)) set_pos(0, *step);

    // Aiming follows on every shooter move, whether or not a steering step was sent.
    auto [x, y] = _aoi->convert_xy_fps(cam_x, cam_y);
    std::vector<int64_t> old = _cursor_xy;
    _cursor_xy = {aim_mean(_mouse_buffer_x, x), aim_mean(_mouse_buffer_y, y)};
    // Only the change of the mean is sent, so a resting hand stops the aim. From the zero start, a
    // constant x of 100 sends 20 five times and then 0.
    set_pos(static_cast<double>(_cursor_xy[0] - old[0]), static_cast<double>(_cursor_xy[1] - old[1]));
}


namespace {

// The ten entries both mouse handlers take from their common base.
template <class Mouse>
void add_base_mouse_actions(ActionTable& table, const std::shared_ptr<Mouse>& mouse) {
    table.emplace_back("move_cursor_relative", bind_action(mouse, "move_cursor_relative", &BaseMouse::move_cursor_relative));
    table.emplace_back("left_click", bind_action(mouse, "left_click", &BaseMouse::left_click));
    table.emplace_back("left_press", bind_action(mouse, "left_press", &BaseMouse::left_press));
    table.emplace_back("left_release", bind_action(mouse, "left_release", &BaseMouse::left_release));
    table.emplace_back("right_click", bind_action(mouse, "right_click", &BaseMouse::right_click));
    table.emplace_back("right_press", bind_action(mouse, "right_press", &BaseMouse::right_press));
    table.emplace_back("right_release", bind_action(mouse, "right_release", &BaseMouse::right_release));
    table.emplace_back("double_click", bind_action(mouse, "double_click", &BaseMouse::double_click));
    // The 5.0 is repeated here because a pointer to a method does not carry the method's default
    // argument.
    table.emplace_back("scroll", bind_action(mouse, "scroll", &BaseMouse::scroll, {Value(5.0)}));
    table.emplace_back("zoom", bind_action(mouse, "zoom", &BaseMouse::zoom, {Value(5.0)}));
}

}  // namespace

ActionTable desktop_mouse_actions(const std::shared_ptr<DesktopMouse>& mouse) {
    // Each mouse class has its own move_cursor, not a virtual one in the base, so this entry is
    // bound to the concrete class.
    ActionTable table = {{"move_cursor", bind_action(mouse, "move_cursor", &DesktopMouse::move_cursor)}};
    add_base_mouse_actions(table, mouse);
    return table;
}

ActionTable aoi_mouse_actions(const std::shared_ptr<AOIMouse>& mouse) {
    ActionTable table = {{"move_cursor", bind_action(mouse, "move_cursor", &AOIMouse::move_cursor)}};
    add_base_mouse_actions(table, mouse);
    return table;
}

}  // namespace vexmoro
