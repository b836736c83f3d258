#include "gesture_events/nose_direction_tracking_event.hpp"

#include <cmath>

#include "gesture_events/nose_tracking_event.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {
const char* const kDirections[] = {"nose_right_gesture", "nose_left_gesture", "nose_up_gesture", "nose_down_gesture"};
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
    auto& slots = _gestures["head"];
    std::map<std::string, double> dir_dict;
    for (const char* name : kDirections) {
        dir_dict[name] = 0;
        const GesturePtr& gesture = slots[name];
        if (!gesture) continue;
        const Value nose = nose_point_of(gesture);
        const bool horizontal = name == kDirections[0] || name == kDirections[1];
        const double coordinate = horizontal ? nose[0].as_float() : nose[1].as_float();
        dir_dict[name] = _scaling_factor * (std::abs(0.5 - coordinate) - _nose_box_percentage_size);
    }
    const double dx = dir_dict["nose_left_gesture"] - dir_dict["nose_right_gesture"];
    const double dy = dir_dict["nose_down_gesture"] - dir_dict["nose_up_gesture"];
    call_trigger(_event_triggers, "move", {Value(dx), Value(dy)});
}

}  // namespace vexmoro
