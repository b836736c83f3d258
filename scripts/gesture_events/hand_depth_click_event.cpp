/*
 * Detects a push towards the camera from the palm height, frame by frame. update compares each
 * height with the previous one: a rise opens a motion, a fall judges and closes it. _start_height
 * marks an open motion, and the time and click position are recorded along with it.
 */
#include "gesture_events/hand_depth_click_event.hpp"

#include "common/clock.hpp"
#include "gesture_events/hand_event_helpers.hpp"
#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

HandDepthClickEvent::HandDepthClickEvent() : SimpleGestureEvent({"facing_camera"}, {"click", "move"}, {"hand"}) {
    _gestures = {{"hand", {{"facing_camera", nullptr}}}};
    auto& config = Config::getinstance();
    _max_duration = config.get_data("events/hand_depth_click/max_duration").as_float();
    _min_distance = config.get_data("events/hand_depth_click/min_distance").as_float();
}

void HandDepthClickEvent::set_trigger_functions(const TriggerFunctions& funcs) {
    SimpleGestureEvent::set_trigger_functions(funcs);
    require_triggers("HandDepthClickEvent", _triggers, {"click"});
}

bool HandDepthClickEvent::_check_state() {
    _state = _gestures["hand"]["facing_camera"] != nullptr;
    return _state;
}

void HandDepthClickEvent::_check_if_start_of_motion(double current_height, const HandPosition& hand_position) {
    // Later rises belong to the same motion and must not move its start, or the change and
    // duration would be measured from the wrong frame.
    if (_start_height) return;
    _start_height = current_height;
    _click_position = hand_position.get_landmark("palm_center");
    _time_started = perf_counter();
}

bool HandDepthClickEvent::_check_if_valid_motion(double current_height) const {
    if (!_start_height) return false;
    // Measured at the falling frame, not at the peak: heights 0.20, 0.22, 0.30, 0.29 start at 0.22
    // and give (0.29 - 0.22) / 0.22, about 0.32.
    const double change_in_height = (current_height - *_start_height) / *_start_height;
    const double time_taken = perf_counter() - *_time_started;
    return change_in_height > _min_distance && time_taken < _max_duration;
}

void HandDepthClickEvent::update() {
    auto position = hand_position_of(_gestures["hand"]["facing_camera"]);
    auto current_height = position ? position->get_palm_height() : std::nullopt;
    if (!current_height) return;
    // The first height has nothing to compare with. Equal heights take neither branch and leave an
    // open motion open.
    if (_previous_height) {
        if (*current_height > *_previous_height) {
            _check_if_start_of_motion(*current_height, *position);
        } else if (*_previous_height > *current_height) {
            if (_check_if_valid_motion(*current_height)) {
                if (_click_position) _move(_click_position->x, _click_position->y);
                _click();
            }
            _start_height.reset();
        }
    }
    _previous_height = current_height;
}

}  // namespace vexmoro
