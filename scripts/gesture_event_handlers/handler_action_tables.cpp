/*
 * Builds the lists that turn a function name from events.json into a callable action for the
 * mouse, touch, pen, nose box, exercise and extremity handlers. Each builder takes the handler's
 * one shared object and binds its member functions into actions that hold that object, so an
 * action keeps it alive. The dispatcher calls a builder on every request and searches the fresh
 * table by name, so building one must stay cheap and must not itself act on the object. Trailing
 * defaults stand in for arguments an event leaves out.
 */
#include "gesture_event_handlers/handler_action_tables.hpp"

#include "gesture_event_handlers/desktop_mouse.hpp"
#include "gesture_event_handlers/desktop_pen.hpp"
#include "gesture_event_handlers/desktop_touch.hpp"
#include "gesture_event_handlers/exercise_actions.hpp"
#include "gesture_event_handlers/extremity_actions.hpp"
#include "gesture_event_handlers/nose_box.hpp"

namespace vexmoro {

namespace {

// The ten entries both mouse handlers take from their common base.
template <class Mouse>
void add_base_mouse_actions(ActionTable& table, const std::shared_ptr<Mouse>& mouse) {
    // The member pointers are of the base class while the object has the derived type; bind_action
    // deduces the two separately, so the same entries serve DesktopMouse and AOIMouse.
    table.emplace_back("move_cursor_relative", bind_action(mouse, "move_cursor_relative", &BaseMouse::move_cursor_relative));
    table.emplace_back("left_click", bind_action(mouse, "left_click", &BaseMouse::left_click));
    table.emplace_back("left_press", bind_action(mouse, "left_press", &BaseMouse::left_press));
    table.emplace_back("left_release", bind_action(mouse, "left_release", &BaseMouse::left_release));
    table.emplace_back("right_click", bind_action(mouse, "right_click", &BaseMouse::right_click));
    table.emplace_back("right_press", bind_action(mouse, "right_press", &BaseMouse::right_press));
    table.emplace_back("right_release", bind_action(mouse, "right_release", &BaseMouse::right_release));
    table.emplace_back("double_click", bind_action(mouse, "double_click", &BaseMouse::double_click));
    // Defaults line up with the end of the parameter list, so the single 5.0 belongs to the last
    // parameter of scroll, and likewise of zoom below.
    table.emplace_back("scroll", bind_action(mouse, "scroll", &BaseMouse::scroll, {Value(5.0)}));
    table.emplace_back("zoom", bind_action(mouse, "zoom", &BaseMouse::zoom, {Value(5.0)}));
}

}  // namespace

ActionTable desktop_mouse_actions(const std::shared_ptr<DesktopMouse>& mouse) {
    ActionTable table = {{"move_cursor", bind_action(mouse, "move_cursor", &DesktopMouse::move_cursor)}};
    // Lookup takes the first entry with a matching name, so move_cursor, standing ahead of the
    // base entries, would win over a later one of the same name.
    add_base_mouse_actions(table, mouse);
    return table;
}

ActionTable aoi_mouse_actions(const std::shared_ptr<AOIMouse>& mouse) {
    ActionTable table = {{"move_cursor", bind_action(mouse, "move_cursor", &AOIMouse::move_cursor)}};
    add_base_mouse_actions(table, mouse);
    return table;
}

ActionTable desktop_touch_actions(const std::shared_ptr<DesktopTouch>& touch) {
    return {
        {"move_cursor", bind_action(touch, "move_cursor", &DesktopTouch::move_cursor)},
        {"singletap", bind_action(touch, "singletap", &DesktopTouch::singletap)},
        {"tap", bind_action(touch, "tap", &DesktopTouch::tap)},
        {"press", bind_action(touch, "press", &DesktopTouch::press)},
        {"triple_swipe", bind_variadic(touch, &DesktopTouch::triple_swipe)},
        {"release", bind_action(touch, "release", &DesktopTouch::release)},
    };
}

// Entries without a defaults list, as all of these are, have no fallback value for any parameter.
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

// The first string of each row is what events.json must use; the one inside bind_action only names
// the operation. For example, bound_nose_box finds its row, while update_nose_box_boundaries
// matches no row and makes find_action throw.
ActionTable nose_box_actions(const std::shared_ptr<NoseBox>& nose_box) {
    // Two function names differ from the operations they select.
    return {
        {"show_nose_box", bind_action(nose_box, "update_nose_box", &NoseBox::update_nose_box, {Value()})},
        {"update_nose_box_centre", bind_action(nose_box, "update_nose_box_centre", &NoseBox::update_nose_box_centre)},
        {"remove_nose_box", bind_action(nose_box, "remove_nose_box", &NoseBox::remove_nose_box)},
        {"bound_nose_box",
         bind_action(nose_box, "update_nose_box_boundaries", &NoseBox::update_nose_box_boundaries)},
    };
}

}  // namespace vexmoro

namespace vexmoro {

// An empty Value() as default lets the operation be called with none for that parameter. With
// {Value(0), Value()}, trigger_action gets 0 for its last but one parameter and none for its last.
ActionTable exercise_actions(const std::shared_ptr<ExerciseActions>& actions) {
    return {
        {"set_exercise_display",
         bind_action(actions, "set_exercise_display", &ExerciseActions::set_exercise_display, {Value()})},
        {"trigger_action",
         bind_action(actions, "trigger_action", &ExerciseActions::trigger_action, {Value(0), Value()})},
        {"held_action", bind_action(actions, "held_action", &ExerciseActions::held_action, {Value()})},
        {"release_action", bind_action(actions, "release_action", &ExerciseActions::release_action, {Value()})},
        {"clear_exercise_display",
         bind_action(actions, "clear_exercise_display", &ExerciseActions::clear_exercise_display)},
    };
}

// Some names here also stand in the exercise table; they do not clash, because a lookup searches
// one handler's table only. The defaults differ, though: release_action has two here, 0 and then
// none, against a single none there.
ActionTable extremity_actions(const std::shared_ptr<ExtremityActions>& actions) {
    return {
        {"set_extremity_circles",
         bind_action(actions, "set_extremity_circles", &ExtremityActions::set_extremity_circles, {Value()})},
        {"trigger_action",
         bind_action(actions, "trigger_action", &ExtremityActions::trigger_action, {Value(0), Value()})},
        {"held_action", bind_action(actions, "held_action", &ExtremityActions::held_action, {Value()})},
        {"release_action",
         bind_action(actions, "release_action", &ExtremityActions::release_action, {Value(0), Value()})},
        {"clear_extremity_circles",
         bind_action(actions, "clear_extremity_circles", &ExtremityActions::clear_extremity_circles)},
    };
}

}  // namespace vexmoro
