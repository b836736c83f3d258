/*
 * Streams the positions of the configured fingertips of both hands to "move" on each update, and
 * calls "clear" when the event is forced off. The constructor turns the configured finger names
 * into landmark names once; get_landmarks then looks these up in whichever hands face the camera.
 */
#include "gesture_events/keyboard_active_event.hpp"

#include <algorithm>

#include "common/errors.hpp"
#include "gesture_events/hand_event_helpers.hpp"
#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {
// Keeps the order of the setting, and a finger listed twice yields two entries. "index" becomes
// the landmark name "index_tip".
std::vector<std::string> fingertips() {
    static const std::vector<std::string> fingers = {"thumb", "index", "middle", "ring", "pinky"};
    std::vector<std::string> tips;
    for (const Setting& entry : Config::getinstance().get_data("events/keyboard/landmarks").elements()) {
        const std::string finger = entry.as_text();
        if (std::find(fingers.begin(), fingers.end(), finger) == fingers.end())
            entry.refuse("a finger (thumb, index, middle, ring or pinky)");
        tips.push_back(finger + "_tip");
    }
    return tips;
}
}  // namespace

KeyboardActiveEvent::KeyboardActiveEvent()
    : SimpleGestureEvent({"facing_camera"}, {"move", "clear"}, {"dom_hand", "off_hand"}) {
    _gestures = {{"dom_hand", {{"facing_camera", nullptr}}}, {"off_hand", {{"facing_camera", nullptr}}}};
    const std::vector<std::string> tips = fingertips();
    _required_landmarks = {{"dom_hand", tips}, {"off_hand", tips}};
}

void KeyboardActiveEvent::set_trigger_functions(const TriggerFunctions& funcs) {
    SimpleGestureEvent::set_trigger_functions(funcs);
    require_triggers("KeyboardActiveEvent", _triggers, {"move", "clear"});
}

bool KeyboardActiveEvent::_check_state() {
    // Does not depend on a hand: update also reports frames without one, as an empty set of
    // fingertips.
    _state = true;
    return _state;
}

Fingertips KeyboardActiveEvent::get_landmarks() {
    Fingertips tips;
    for (const auto& [type, names] : _required_landmarks) {
        const GesturePtr& facing = _gestures[type]["facing_camera"];
        // A hand that is not facing the camera gets no entry at all, while a facing hand without a
        // usable position gets an empty list.
        if (!facing) continue;
        auto position = hand_position_of(facing);
        std::vector<Fingertip>& hand = tips[type];
        for (const auto& name : names) {
            auto point = position ? position->get_landmark(name) : std::nullopt;
            // A missing landmark is left out, so list positions do not identify fingers; the name
            // stored with each point does.
            if (point) hand.push_back({point->x, point->y, name});
        }
    }
    return tips;
}

void KeyboardActiveEvent::update() { _move(get_landmarks()); }

// Called whether or not fingertips were sent before, which is why "clear" must be bound too.
void KeyboardActiveEvent::force_deactivate() { _clear(); }

}  // namespace vexmoro
