/*
 * Turns the bend of the middle finger into a scroll speed while index and middle fingertips are
 * close together. update passes the gesture through a chain of checks, from frames held to
 * position, finger distance and speed, and any failure ends the frame without a scroll. Both
 * measures are divided by palm height, so they stay comparable when the hand moves nearer or
 * farther.
 */
#include "gesture_events/scroll_event.hpp"

#include <cmath>

#include "gesture_events/hand_event_helpers.hpp"
#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {
constexpr double kScrollOffset = 0.15;  // a fingertip slightly above its joint is the resting bend
}

ScrollEvent::ScrollEvent() : SimpleGestureEvent({"scroll"}, {"scroll"}, {"hand"}) {
    _gestures = {{"hand", {{"scroll", nullptr}}}};
    auto& config = Config::getinstance();
    _threshold = config.get_data("events/scroll/index_middle_distance_threshold").as_float();
    _movement_threshold = config.get_data("events/scroll/movement_threshold").as_float();
    _n_frames_for_switch = config.get_data("events/scroll/frames_for_switch").as_float();
}

void ScrollEvent::set_trigger_functions(const TriggerFunctions& funcs) {
    SimpleGestureEvent::set_trigger_functions(funcs);
    require_triggers("ScrollEvent", _triggers, {"scroll"});
}

bool ScrollEvent::_check_state() {
    _state = _gestures["hand"]["scroll"] != nullptr;
    return _state;
}

// An unset result means a landmark or the palm height is missing, which differs from false,
// fingers apart; update stops on both.
std::optional<bool> ScrollEvent::_index_middle_together(const HandPosition& position) const {
    auto index = position.get_landmark("index_tip"), middle = position.get_landmark("middle_tip");
    auto height = position.get_palm_height();
    if (!index || !middle || !height) return std::nullopt;
    // A distance of 0.03 at palm height 0.2 gives 0.15, which counts as together under a threshold
    // of 0.2.
    return dist(*index, *middle) / *height < _threshold;
}

std::optional<double> ScrollEvent::_get_tip_and_upperj_diff(const HandPosition& position) const {
    auto tip = position.get_landmark("middle_tip"), joint = position.get_landmark("middle_upperj");
    auto height = position.get_palm_height();
    if (!tip || !joint || !height) return std::nullopt;
    // Negative when the tip is above the joint, as y grows downwards: tip 0.40, joint 0.45 and
    // palm height 0.2 give -0.25.
    return (tip->y - joint->y) / *height;
}

void ScrollEvent::update() {
    // Used without a null check, so _check_state must have found the slot filled.
    const GesturePtr& gesture = _gestures["hand"]["scroll"];
    if (static_cast<double>(gesture->get_frames_held()) < _n_frames_for_switch) return;
    auto position = hand_position_of(gesture);
    if (!position) return;
    auto together = _index_middle_together(*position);
    if (!together || !*together) return;
    auto diff = _get_tip_and_upperj_diff(*position);
    if (!diff) return;
    // The offset moves the resting bend to zero: a difference of -0.15 gives 0, and -0.25 gives
    // -0.1.
    const double speed = *diff + kScrollOffset;
    // Written as a negated comparison so that a NaN speed is dropped too; a plain "less than"
    // would let it through.
    if (!(std::abs(speed) >= _movement_threshold)) return;
    _scroll(speed);
}

}  // namespace vexmoro
