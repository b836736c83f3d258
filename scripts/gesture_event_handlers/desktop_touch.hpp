#pragma once
// Synthetic touch: the touch device with its table of three contacts (`Touch`) and the handler
// that drives it from camera points (`DesktopTouch`).
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "common/value.hpp"
#include "gesture_event_handlers/desktop_mouse.hpp"
#include "gesture_event_handlers/handler_action_tables.hpp"
#include "platform/pointer_records.hpp"

namespace vexmoro {

class AreaOfInterest;

using TouchPoint = std::pair<int, int>;

class Touch {
public:
    // Reads "general/touchup_on_fail" and initialises touch injection for three contacts.
    explicit Touch(int FingerRadius = 5);

    // One frame: the listed contacts (at most three, index = position in the list) go down or
    // move together in one injection; contacts that were in contact and are no longer listed
    // are lifted in the same frame.
    void update(const std::vector<TouchPoint>& coordinates, bool press);
    // Lifts every contact that is in contact, forgets the multi-touch state, and moves the mouse
    // cursor to `coordinates` (none: the cursor stays) so that it shows again.
    void touchup(std::optional<TouchPoint> coordinates);
    // Contact 0 goes down and up at the point; then the cursor moves there.
    void singletap(TouchPoint coordinates);

    void check_number_of_touchpoints(const std::vector<TouchPoint>& coordinates);
    void set_contacts(TouchPoint coordinate, int index);
    void initialise_contacts();
    void mousejiggle(std::optional<TouchPoint> coordinates);

    // Whether a contact currently touches (its last phase was down or move).
    bool in_contact(int index) const;

    bool _touchup_on_fail;
    const uint32_t PT_TOUCH = platform::PT_TOUCH;
    const int32_t TOUCH_FLAG_NONE = platform::TOUCH_FLAG_NONE;
    const int32_t TOUCH_MASK_CONTACTAREA = platform::TOUCH_MASK_CONTACTAREA;
    const int32_t TOUCH_MASK_ORIENTATION = platform::TOUCH_MASK_ORIENTATION;
    const int32_t TOUCH_MASK_PRESSURE = platform::TOUCH_MASK_PRESSURE;
    const int32_t TOUCH_MASK_ALL = platform::TOUCH_MASK_ALL;
    const int32_t POINTER_FLAG_INRANGE = platform::POINTER_FLAG_INRANGE;
    const int32_t POINTER_FLAG_INCONTACT = platform::POINTER_FLAG_INCONTACT;
    const int32_t POINTER_FLAG_DOWN = platform::POINTER_FLAG_DOWN;
    const int32_t POINTER_FLAG_UPDATE = platform::POINTER_FLAG_UPDATE;
    const int32_t POINTER_FLAG_UP = platform::POINTER_FLAG_UP;
    const uint32_t TOUCH_FEEDBACK_DEFAULT = platform::TOUCH_FEEDBACK_DEFAULT;

    int finger_radius;
    bool multitouch_activated = false;
    bool multiple_flags_updated = false;
    static constexpr int num_touches = 3;
    platform::POINTER_INFO pointerInfo;
    std::array<platform::POINTER_TOUCH_INFO, num_touches> contacts{};

private:
    int32_t down_flags() const { return POINTER_FLAG_DOWN | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT; }
    int32_t move_flags() const { return POINTER_FLAG_UPDATE | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT; }
};

class DesktopTouch {
public:
    // Creates the touch device with "handlers/touch/radius" and four smoothers over
    // "handlers/touch/smoothing".
    explicit DesktopTouch(AreaOfInterest* aoi);

    // Camera fractions; a point not on or near the picture is dropped, and so is a press whose
    // off-hand point is not.
    void move_cursor(double cam_x, double cam_y);
    void tap();
    void singletap();
    // `off_hand_coords`: none, or the off hand's point as camera fractions [x, y].
    void press(const std::optional<FramePoint>& off_hand_coords);
    // Accepts and ignores any arguments.
    void triple_swipe(const std::vector<Value>& args = {});
    void release();

    std::pair<double, double> _smooth_mouse(double x, double y);
    std::pair<double, double> _smooth_off_hand(double x, double y);

    AreaOfInterest* _aoi;
    Touch _touch;
    MouseController _mouse;
    std::optional<std::pair<double, double>> _coords;
    Smoother _mouse_x_smoother;
    Smoother _mouse_y_smoother;
    Smoother _off_hand_x_smoother;
    Smoother _off_hand_y_smoother;
};

// Function name -> action, for the handler name "DesktopTouch".
ActionTable desktop_touch_actions(const std::shared_ptr<DesktopTouch>& touch);

}  // namespace vexmoro
