/*
 * Ties walking and extremity events to two helpers, one holding keys and one drawing the counter
 * and circles. Walking events move the key, and their trigger also updates the counter; extremity
 * events touch only the circles. The caller names the key in each call, so trigger, held and
 * release calls have to agree on it.
 */
#include "gesture_event_handlers/extremity_walking.hpp"

namespace vexmoro {

ExtremityWalkingActions::ExtremityWalkingActions(std::shared_ptr<ExerciseDisplay> exercise_display,
                                                 std::shared_ptr<ExtremityCircles> extremity_circles)
    : _overlays(std::move(exercise_display), std::move(extremity_circles)) {}

void ExtremityWalkingActions::walking_trigger_action(int64_t repeats, const std::string& current_key) {
    _keys.down(current_key);
    _overlays.count(repeats);
}

// Sends the same key down as the trigger but leaves the counter alone, so holding does not change
// the count.
void ExtremityWalkingActions::held_action(const std::string& current_key) { _keys.down(current_key); }

// Lets go of the named key only; if the current key has changed since the trigger, the earlier one
// needs its own release or clear_display.
void ExtremityWalkingActions::walking_release_action(const std::string& current_key) { _keys.up(current_key); }

void ExtremityWalkingActions::extremity_trigger_action(const std::string& extremity_name, int64_t repeats) {
    _overlays.circle(extremity_name, repeats, true);
}

void ExtremityWalkingActions::extremity_release_action(const std::string& extremity_name, int64_t repeats) {
    _overlays.circle(extremity_name, repeats, false);
}

void ExtremityWalkingActions::set_displays() {
    // For one of these circles to light up, extremity_trigger_action must be given the same name.
    _overlays.show({"left_walking", "right_walking", "up_walking", "down_walking"});
}

void ExtremityWalkingActions::clear_display() {
    // Covers a key whose release event does not come before the display is cleared; it would
    // otherwise stay down.
    _keys.release_all();
    _overlays.clear();
}

ActionTable extremity_walking_actions(const std::shared_ptr<ExtremityWalkingActions>& a) {
    using A = ExtremityWalkingActions;
    return {
        {"walking_trigger_action", bind_action(a, "walking_trigger_action", &A::walking_trigger_action)},
        {"held_action", bind_action(a, "held_action", &A::held_action)},
        {"walking_release_action", bind_action(a, "walking_release_action", &A::walking_release_action)},
        {"extremity_trigger_action", bind_action(a, "extremity_trigger_action", &A::extremity_trigger_action)},
        {"extremity_release_action", bind_action(a, "extremity_release_action", &A::extremity_release_action)},
        {"set_displays", bind_action(a, "set_displays", &A::set_displays)},
        {"clear_display", bind_action(a, "clear_display", &A::clear_display)},
    };
}

}  // namespace vexmoro
