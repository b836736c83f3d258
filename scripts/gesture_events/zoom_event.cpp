/*
 * Turns the changing distance between two pinching hands into zoom steps. _check_state needs both
 * slots filled, while update measures the distance, compares it with the stored one and stores the
 * new value for the next call. Scaling by palm height keeps the measure comparable when the hands
 * move nearer to the camera or away from it.
 */
#include "gesture_events/zoom_event.hpp"

#include <algorithm>
#include <cmath>

#include "gesture_events/hand_event_helpers.hpp"
#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

ZoomEvent::ZoomEvent() : SimpleGestureEvent({"index_pinch"}, {"zoom"}, {"dom_hand", "off_hand"}) {
    _gestures = {{"dom_hand", {{"index_pinch", nullptr}}}, {"off_hand", {{"index_pinch", nullptr}}}};
    auto& config = Config::getinstance();
    // The first frame of a pair only gives the starting distance: a change needs two frames.
    _n_frames_for_switch = std::max(2.0, config.get_data("events/zoom/frames_for_switch").as_float());
    _movement_threshold = config.get_data("events/zoom/movement_threshold").as_float();
}

void ZoomEvent::set_trigger_functions(const TriggerFunctions& funcs) {
    SimpleGestureEvent::set_trigger_functions(funcs);
    // The base must bind first, because this check looks at the filled table.
    require_triggers("ZoomEvent", _triggers, {"zoom"});
}

bool ZoomEvent::_check_state() {
    _state = _gestures["dom_hand"]["index_pinch"] != nullptr && _gestures["off_hand"]["index_pinch"] != nullptr;
    return _state;
}

int64_t ZoomEvent::_get_frames_held() {
    // Both slots must be filled here, as both pointers are followed; pinches held 10 and 3 frames
    // count as 3.
    return std::min(_gestures["dom_hand"]["index_pinch"]->get_frames_held(),
                    _gestures["off_hand"]["index_pinch"]->get_frames_held());
}

std::optional<double> ZoomEvent::_get_hands_dist() {
    auto p1 = hand_position_of(_gestures["dom_hand"]["index_pinch"]);
    auto p2 = hand_position_of(_gestures["off_hand"]["index_pinch"]);
    if (!p1 || !p2) return std::nullopt;
    auto t1 = p1->get_landmark("index_tip"), t2 = p2->get_landmark("index_tip");
    auto h1 = p1->get_palm_height(), h2 = p2->get_palm_height();
    if (!t1 || !t2 || !h1 || !h2) return std::nullopt;
    // A tip distance of 0.4 with palms of 0.1 and 0.3 gives 0.4 * 2 / 0.4 = 2; two zero palms give
    // no finite value and so nullopt.
    const double hands_dist = dist(*t1, *t2) * 2 / (*h1 + *h2);
    if (!std::isfinite(hands_dist)) return std::nullopt;
    return hands_dist;
}

void ZoomEvent::update() {
    auto hands_dist = _get_hands_dist();
    if (!hands_dist) return;
    if (static_cast<double>(_get_frames_held()) >= _n_frames_for_switch && _last_hands_dist) {
        const double speed = *hands_dist - *_last_hands_dist;
        // The sign tells the direction: going from 2.0 to 2.3 passes +0.3, the hands moving apart.
        if (std::abs(speed) > _movement_threshold) _zoom(speed);
    }
    _last_hands_dist = hands_dist;
}

}  // namespace vexmoro
