/*
 * Injects synthetic touch input steered by camera points. The handler keeps the last smoothed
 * point for press and triple_swipe, while tap, singletap and release act at the system cursor.
 * Below it, a table of three contacts holds the flags last set for each finger, and these decide
 * whether a finger goes down, moves or is lifted in the next frame. Two more flags tell the first
 * multi-finger frame from the later ones. A press has no effect until a move has stored a point.
 */
#include "gesture_event_handlers/desktop_touch.hpp"

#include <cmath>
#include <cstdio>

#include "common/errors.hpp"
#include "common/estimate_checks.hpp"
#include "common/formatting.hpp"
#include "gesture_event_handlers/area_of_interest.hpp"
#include "platform/absolute_move.hpp"
#include "platform/platform.hpp"
#include "tools/config.hpp"

namespace vexmoro {

using platform::POINTER_TOUCH_INFO;

namespace {

int trunc_int(double v) { return float_to_int(v); }

}  // namespace

// ---------------------------------------------------------------- Touch

Touch::Touch(int FingerRadius) {
    _touchup_on_fail = Config::getinstance().get_data("general/touchup_on_fail").truthy();
    finger_radius = FingerRadius;
    pointerInfo.pointerType = PT_TOUCH;
    pointerInfo.pointerId = 0;
    pointerInfo.ptPixelLocation = {950, 540};
    // Needs the radius and the start position set above, as it copies both into each contact.
    initialise_contacts();
    if (platform::touch().initialize_touch_injection(num_touches, TOUCH_FEEDBACK_DEFAULT))
        std::printf("Initialized Touch Injection\n");
}

void Touch::initialise_contacts() {
    const int px = pointerInfo.ptPixelLocation.x, py = pointerInfo.ptPixelLocation.y, r = finger_radius;
    for (int i = 0; i < num_touches; ++i) {
        POINTER_TOUCH_INFO c{};
        c.pointerInfo.pointerType = PT_TOUCH;
        // The table index doubles as the pointer id, so a finger keeps its identity from frame to
        // frame as long as it keeps its place in the list.
        c.pointerInfo.pointerId = static_cast<uint32_t>(i);
        c.pointerInfo.ptPixelLocation = {px, py};
        // Zero flags mean not touching, which makes the first press of this contact a down and not
        // a move.
        c.pointerInfo.pointerFlags = 0;
        c.touchFlags = TOUCH_FLAG_NONE;
        c.touchMask = TOUCH_MASK_ALL;
        c.rcContact = {px - r, py - r, px + r, py + r};
        c.orientation = 90;
        c.pressure = 32000;
        contacts[static_cast<std::size_t>(i)] = c;
    }
}

void Touch::set_contacts(TouchPoint coordinate, int index) {
    // An index outside the table, negative ones included, throws std::out_of_range. Point and
    // rectangle are changed together: (100, 200) with radius 5 gives 95 to 105 across and 195 to
    // 205 down. The phase flags stay as they are.
    auto& c = contacts.at(static_cast<std::size_t>(index));
    const int x = coordinate.first, y = coordinate.second, r = finger_radius;
    c.pointerInfo.ptPixelLocation = {x, y};
    c.rcContact.left = x - r;
    c.rcContact.right = x + r;
    c.rcContact.top = y - r;
    c.rcContact.bottom = y + r;
}

bool Touch::in_contact(int index) const {
    int32_t flags = contacts.at(static_cast<std::size_t>(index)).pointerInfo.pointerFlags;
    // The down and move flags include the in-contact bit and the plain up flag does not, so the
    // stored flags alone answer this.
    return (flags & POINTER_FLAG_INCONTACT) != 0;
}

// Moves between three states: single finger, first multi-finger frame, and later multi-finger
// frames. An empty list changes none of them.
void Touch::check_number_of_touchpoints(const std::vector<TouchPoint>& coordinates) {
    const std::size_t n = coordinates.size();
    if (n > 1 && !multitouch_activated) {
        // A single-finger contact ends before the fingers go down together; the cursor stays.
        touchup(std::nullopt);
        // Must follow the lift, because touchup clears both multi-touch flags.
        multitouch_activated = true;
    } else if (n > 1 && multitouch_activated) {
        multiple_flags_updated = true;
    } else if (n == 1) {
        multitouch_activated = false;
        multiple_flags_updated = false;
    }
}

// Pressing with one point gives a down in the first frame and moves afterwards. When a second
// point joins, contact 0 is lifted, both go down together in that same call, and from the next
// call on both move.
void Touch::update(const std::vector<TouchPoint>& coordinates, bool press) {
    const std::size_t n = coordinates.size();
    // Thrown before any state or contact is changed, so a refused list leaves the table as it was.
    if (n > static_cast<std::size_t>(num_touches))
        throw ValueError("At most " + std::to_string(num_touches) + " touch contacts can be given");
    std::vector<POINTER_TOUCH_INFO> frame;
    frame.reserve(num_touches);
    check_number_of_touchpoints(coordinates);
    for (std::size_t i = 0; i < n; ++i) {
        auto& c = contacts[i];
        if (!press) {
            // Without press the contact is sent as down whatever its stored phase.
            c.pointerInfo.pointerFlags = down_flags();
        } else if (multitouch_activated && n > 1 && !multiple_flags_updated) {
            c.pointerInfo.pointerFlags = down_flags();
        } else if (!in_contact(static_cast<int>(i))) {
            // A contact that is not touching (never down, or lifted) cannot move: it goes down.
            c.pointerInfo.pointerFlags = down_flags();
        } else {
            c.pointerInfo.pointerFlags = move_flags();
        }
        set_contacts(coordinates[i], static_cast<int>(i));
        // The frame holds a copy, so flags and position must both be set before this.
        frame.push_back(c);
    }
    // Contacts that touched and are no longer listed are lifted, rather than left down.
    for (std::size_t i = n; i < static_cast<std::size_t>(num_touches); ++i) {
        if (!in_contact(static_cast<int>(i))) continue;
        // When two points shrink to one, contact 0 moves and contact 1 is lifted in the same
        // injection.
        contacts[i].pointerInfo.pointerFlags = POINTER_FLAG_UP;
        frame.push_back(contacts[i]);
    }
    // Nothing listed and nothing touching: there is no contact to inject.
    if (frame.empty()) return;
    bool ok = platform::touch().inject_touch_input(static_cast<uint32_t>(frame.size()), frame.data());
    // The table already says the fingers are down although the system refused the frame. The lift
    // resets those flags, so the next press starts with a down again. The test for n protects the
    // access to the first point.
    if (_touchup_on_fail && !ok && n > 0) touchup(coordinates[0]);
}

void Touch::touchup(std::optional<TouchPoint> coordinates) {
    // Only contacts that touch are lifted: the system refuses a frame that lifts a contact that
    // is not down, and would then lift none of them.
    std::vector<POINTER_TOUCH_INFO> frame;
    for (int i = 0; i < num_touches; ++i) {
        auto& c = contacts[static_cast<std::size_t>(i)];
        // Read before the next line overwrites the flags it depends on.
        bool touching = in_contact(i);
        // Marked as lifted even if the injection fails, so the next press begins with a down.
        c.pointerInfo.pointerFlags = POINTER_FLAG_UP;
        if (touching) frame.push_back(c);
    }
    if (!frame.empty()) {
        bool ok = platform::touch().inject_touch_input(static_cast<uint32_t>(frame.size()), frame.data());
        // Reads the multi-touch flag before it is cleared below: a failed lift is printed in
        // single-finger use and passed over in multi-touch.
        if (!ok && !multitouch_activated)
            std::printf("Failed with Error: %s\n", platform::touch().last_error_message().c_str());
    }
    // After a lift the next contacts start afresh.
    multitouch_activated = false;
    multiple_flags_updated = false;
    mousejiggle(coordinates);
}

// Works on contact 0 directly, past update() and its multi-touch flags, and sends two injections
// because down and up are separate phases. A failure is printed and the remaining steps still run.
void Touch::singletap(TouchPoint coordinates) {
    set_contacts(coordinates, 0);
    auto& c = contacts[0];
    c.pointerInfo.pointerFlags = down_flags();
    if (!platform::touch().inject_touch_input(1, &c))
        std::printf(" Failed with Error: %s\n", platform::touch().last_error_message().c_str());
    // The up reuses the same record and so the same point; it also leaves the contact marked as
    // not touching.
    c.pointerInfo.pointerFlags = POINTER_FLAG_UP;
    if (!platform::touch().inject_touch_input(1, &c))
        std::printf("Failed with Error: %s\n", platform::touch().last_error_message().c_str());
    mousejiggle(coordinates);
}

void Touch::mousejiggle(std::optional<TouchPoint> coordinates) {
    if (!coordinates) return;
    // Showing the cursor again is secondary to the touch, so an error here is printed and does not
    // reach the caller.
    try {
        platform::absolute_mouse_move(coordinates->first, coordinates->second);
    } catch (const std::exception& e) {
        std::printf("Error when trying to perform pydirectinput action:  %s\n", e.what());
    }
}

// ---------------------------------------------------------------- DesktopTouch

namespace {
int touch_radius() {
    return static_cast<int>(Config::getinstance().get_data("handlers/touch/radius").as_int());
}
int touch_window() { return static_cast<int>(Config::getinstance().get_data("handlers/touch/smoothing").as_int()); }
}  // namespace

DesktopTouch::DesktopTouch(AreaOfInterest* aoi)
    : _aoi(aoi),
      _touch(touch_radius()),
      _mouse(),
      _coords(std::nullopt),
      _mouse_x_smoother(touch_window()),
      _mouse_y_smoother(touch_window()),
      _off_hand_x_smoother(touch_window()),
      _off_hand_y_smoother(touch_window()) {}

std::pair<double, double> DesktopTouch::_smooth_mouse(double x, double y) {
    double sx = _mouse_x_smoother.smooth(x);
    double sy = _mouse_y_smoother.smooth(y);
    return {sx, sy};
}

// The off hand has its own pair of smoothers; sharing one pair would average the positions of two
// different hands.
std::pair<double, double> DesktopTouch::_smooth_off_hand(double x, double y) {
    double sx = _off_hand_x_smoother.smooth(x);
    double sy = _off_hand_y_smoother.smooth(y);
    return {sx, sy};
}

void DesktopTouch::move_cursor(double cam_x, double cam_y) {
    if (!usable_point(cam_x, cam_y)) return;
    auto [x, y] = _aoi->convert_xy(cam_x, cam_y);
    // Kept as untruncated doubles for press and triple_swipe, which place fingers at this point
    // without reading the cursor back.
    _coords = _smooth_mouse(x, y);
    _mouse.set_position(_coords->first, _coords->second);
}

void DesktopTouch::tap() {
    // Without a readable cursor there is no point to touch.
    if (auto p = platform::input().get_cursor_pos()) _touch.update({{p->x, p->y}}, false);
}

void DesktopTouch::singletap() {
    // Down and up in one call, whereas tap sends a down and leaves the contact touching until a
    // later lift.
    if (auto p = platform::input().get_cursor_pos()) _touch.singletap({p->x, p->y});
}

void DesktopTouch::press(const std::optional<FramePoint>& off_hand_coords) {
    // No point is stored before the first usable move, so there is nowhere to press.
    if (!_coords) return;
    // A wild off-hand point leaves the contacts as they are for this frame.
    if (off_hand_coords && !usable_point(off_hand_coords->x, off_hand_coords->y)) return;
    TouchPoint c{trunc_int(_coords->first), trunc_int(_coords->second)};
    if (!off_hand_coords) {
        _touch.update({c}, true);
        return;
    }
    auto [x, y] = _aoi->convert_xy(off_hand_coords->x, off_hand_coords->y);
    auto [sx, sy] = _smooth_off_hand(x, y);
    TouchPoint o{trunc_int(sx), trunc_int(sy)};
    // The order fixes the contacts: the main hand is 0 and the off hand is 1. If the off hand
    // disappears in a later press, contact 1 is lifted and contact 0 goes on moving.
    _touch.update({c, o}, true);
}

void DesktopTouch::triple_swipe(const std::vector<Value>&) {
    if (!_coords) return;
    int x = trunc_int(_coords->first), y = trunc_int(_coords->second);
    // Three fingers in a row, 50 pixels apart: a stored point (400, 300) touches at x = 400, 450
    // and 350. Repeated calls with a moving point turn the contacts into a swipe.
    _touch.update({{x, y}, {x + 50, y}, {x - 50, y}}, true);
}

void DesktopTouch::release() {
    // Lifts at the cursor's present place, so the cursor move that ends touchup does not make it
    // jump. The stored point remains for the next press.
    if (auto p = platform::input().get_cursor_pos()) _touch.touchup(TouchPoint{p->x, p->y});
}


ActionTable desktop_touch_actions(const std::shared_ptr<DesktopTouch>& touch) {
    // triple_swipe takes its arguments as one list, hence the variadic binding; the others have
    // fixed parameters.
    return {
        {"move_cursor", bind_action(touch, "move_cursor", &DesktopTouch::move_cursor)},
        {"singletap", bind_action(touch, "singletap", &DesktopTouch::singletap)},
        {"tap", bind_action(touch, "tap", &DesktopTouch::tap)},
        {"press", bind_action(touch, "press", &DesktopTouch::press)},
        {"triple_swipe", bind_variadic(touch, "triple_swipe", &DesktopTouch::triple_swipe)},
        {"release", bind_action(touch, "release", &DesktopTouch::release)},
    };
}

}  // namespace vexmoro
