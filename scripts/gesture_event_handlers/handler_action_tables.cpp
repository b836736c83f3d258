#include "gesture_event_handlers/handler_action_tables.hpp"

// Handler classes whose tables are built here.

namespace vexmoro {

ActionTable desktop_mouse_actions(const std::shared_ptr<DesktopMouse>&) { return {}; }
ActionTable aoi_mouse_actions(const std::shared_ptr<AOIMouse>&) { return {}; }
ActionTable desktop_touch_actions(const std::shared_ptr<DesktopTouch>&) { return {}; }
ActionTable desktop_pen_actions(const std::shared_ptr<DesktopPenInput>&) { return {}; }
ActionTable nose_box_actions(const std::shared_ptr<NoseBox>&) { return {}; }

}  // namespace vexmoro
