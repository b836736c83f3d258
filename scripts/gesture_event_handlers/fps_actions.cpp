/*
 * Holds lists of walking keys and single button keys for the shooter and gamepad-layout modes, and
 * keeps the walking counter and extremity circles current. Walking and button keys go through one
 * HeldKeys, which clear_display releases as a whole. Both modes share the same methods, so one
 * template builds their action tables.
 */
#include "gesture_event_handlers/fps_actions.hpp"

namespace vexmoro {

FpsActions::FpsActions(std::shared_ptr<ExerciseDisplay> exercise_display,
                       std::shared_ptr<ExtremityCircles> extremity_circles)
    : _overlays(std::move(exercise_display), std::move(extremity_circles)) {}

void FpsActions::walking_trigger_action(int64_t walking_repeats, const std::vector<std::string>& key_list) {
    _overlays.count(walking_repeats);
    // The listed keys are held together, for instance w and d for a diagonal; an empty list
    // presses nothing, though the count above is still updated.
    for (const auto& key : key_list) _keys.down(key);
}

void FpsActions::held_action(const std::vector<std::string>& key_list) {
    for (const auto& key : key_list) _keys.down(key);
}

void FpsActions::walking_release_action(const std::vector<std::string>& key_list) {
    // Releases just the keys given: after a trigger with w and d, a release with w alone leaves d
    // down until its own release or clear_display.
    for (const auto& key : key_list) _keys.up(key);
}

void FpsActions::extremity_trigger_action(const std::string& extremity_name, int64_t repeats,
                                          const std::optional<std::string>& key) {
    _overlays.circle(extremity_name, repeats, true);
    if (key) _keys.down(*key);
}

void FpsActions::extremity_release_action(const std::string& extremity_name, int64_t repeats,
                                          const std::optional<std::string>& key) {
    _overlays.circle(extremity_name, repeats, false);
    // If the key is left out here, the circle turns inactive but a key put down by the trigger
    // stays down, so both calls need the same key.
    if (key) _keys.up(*key);
}

void FpsActions::set_displays(const std::vector<std::string>& extremity_list) { _overlays.show(extremity_list); }

void FpsActions::clear_display() {
    _keys.release_all();
    _overlays.clear();
}

namespace {
// T is FpsActions or GamepadActions. The member pointers name the base class and work for both
// because GamepadActions derives publicly from it, so the two tables carry the same function
// names.
template <class T>
ActionTable table(const std::shared_ptr<T>& a) {
    return {
        {"walking_trigger_action", bind_action(a, "walking_trigger_action", &FpsActions::walking_trigger_action)},
        {"held_action", bind_action(a, "held_action", &FpsActions::held_action)},
        {"walking_release_action", bind_action(a, "walking_release_action", &FpsActions::walking_release_action)},
        {"extremity_trigger_action",
         bind_action(a, "extremity_trigger_action", &FpsActions::extremity_trigger_action, {Value()})},
        {"extremity_release_action",
         bind_action(a, "extremity_release_action", &FpsActions::extremity_release_action, {Value()})},
        {"set_displays", bind_action(a, "set_displays", &FpsActions::set_displays)},
        {"clear_display", bind_action(a, "clear_display", &FpsActions::clear_display)},
    };
}
}  // namespace

ActionTable fps_actions(const std::shared_ptr<FpsActions>& actions) { return table(actions); }
ActionTable gamepad_actions(const std::shared_ptr<GamepadActions>& actions) { return table(actions); }

}  // namespace vexmoro
