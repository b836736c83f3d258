/*
 * Turns the four nose direction slots into a cursor step, using a box fixed at the frame's middle.
 * _check_state needs one filled slot, and update then hands the whole slot table to the shared
 * joystick calculation. The scaling and box size are read once, in the constructor, so later
 * configuration changes do not reach an existing event.
 */
#include "gesture_events/nose_direction_tracking_event.hpp"

#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

NoseDirectionTrackingEvent::NoseDirectionTrackingEvent()
    : SimpleGestureEvent({"nose_right_gesture", "nose_left_gesture", "nose_up_gesture", "nose_down_gesture"}, {"move"},
                         {"head"}) {
    _gestures = {{"head",
                  {{"nose_right_gesture", nullptr},
                   {"nose_left_gesture", nullptr},
                   {"nose_up_gesture", nullptr},
                   {"nose_down_gesture", nullptr}}}};
    auto& config = Config::getinstance();
    _scaling_factor = config.get_data("events/nose_tracking/scaling_factor").as_float();
    _nose_box_percentage_size = config.get_data("events/nose_tracking/nose_box_percentage_size").as_float();
}

bool NoseDirectionTrackingEvent::_check_state() {
    _state = false;
    // The direction slots count alike, so one is enough; with none filled no move is sent.
    for (const auto& [name, gesture] : _gestures["head"])
        if (gesture) _state = true;
    return _state;
}

void NoseDirectionTrackingEvent::update() {
    const auto [dx, dy] = nose_joystick_move(_gestures["head"], _scaling_factor, _nose_box_percentage_size, 0.5, 0.5);
    _move(dx, dy);
}

}  // namespace vexmoro
