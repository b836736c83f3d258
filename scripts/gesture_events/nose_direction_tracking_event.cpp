#include "gesture_events/nose_direction_tracking_event.hpp"

#include <cmath>

#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

std::pair<double, double> nose_joystick_move(GestureSlots::mapped_type& head_slots, double scaling_factor, double size,
                                             double centre_x, double centre_y) {
    double distance[4] = {0, 0, 0, 0};  // right, left, up, down
    const char* const directions[] = {"nose_right_gesture", "nose_left_gesture", "nose_up_gesture",
                                      "nose_down_gesture"};
    for (int i = 0; i < 4; ++i) {
        const GesturePtr& gesture = head_slots[directions[i]];
        if (!gesture) continue;
        const Landmark nose = nose_point_of(gesture);
        const bool horizontal = i < 2;
        const double coordinate = horizontal ? nose.x : nose.y;
        const double centre = horizontal ? centre_x : centre_y;
        distance[i] = scaling_factor * (std::abs(centre - coordinate) - size);
    }
    return {distance[1] - distance[0], distance[3] - distance[2]};
}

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
    for (const auto& [name, gesture] : _gestures["head"])
        if (gesture) _state = true;
    return _state;
}

void NoseDirectionTrackingEvent::update() {
    const auto [dx, dy] = nose_joystick_move(_gestures["head"], _scaling_factor, _nose_box_percentage_size, 0.5, 0.5);
    call_trigger(_event_triggers, "move", {Value(dx), Value(dy)});
}

}  // namespace vexmoro
