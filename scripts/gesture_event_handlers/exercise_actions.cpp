/*
 * Carries out exercise repetitions as key presses, held keys or mouse clicks, and passes each
 * count on to the shared ExerciseDisplay. The action type arrives as a Value, and a type that
 * matches none of the known texts sends no input. A key put down by trigger_action or held_action
 * is let go by release_action, so the caller must send that release with the same key and type.
 */
#include "gesture_event_handlers/exercise_actions.hpp"

#include <iostream>

#include "core/run_context.hpp"
#include "gesture_event_handlers/exercise_display.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {
// The text check comes first, so a missing or numeric action type compares as false instead of
// being read as text.
bool is(const Value& action_type, const char* text) { return action_type.is_text() && action_type.as_text() == text; }
// A key the configuration leaves empty reaches the keyboard as a name it does not know.
std::string key_name(const Value& key) { return key.is_text() ? key.as_text() : std::string(); }
}  // namespace

ExerciseActions::ExerciseActions(std::shared_ptr<ExerciseDisplay> exercise_display, const RunContext& context)
    : _exercise_display(std::move(exercise_display)), _context(context) {}

void ExerciseActions::set_exercise_display(const std::optional<std::vector<std::string>>& exercises) {
    // A repeated call stops here because the display's own set call puts every counter back to 0.
    if (_exercises_displaying) return;
    std::vector<std::string> names;
    if (exercises) {
        names = *exercises;
    } else {
        // Without a list the names come from the set in use: if squat is activated and jump is
        // not, only squat gets a counter.
        const Setting exercise_set = Config::getinstance().get_data("body_gestures/exercises/" + _context.exercise_set());
        for (const auto& [name, entry] : exercise_set.members())
            if (entry["activated"].truthy()) names.push_back(name);
    }
    _exercise_display->set_exercise_display(names);
    // Set last, so if the display call throws, the flag stays false and a later call tries again.
    _exercises_displaying = true;
}

void ExerciseActions::trigger_action(const std::string& exercise, bool matching_count, const Value& action_type,
                                     int64_t repeats, const Value& key) {
    // With matching_count false and repeats 3, a key_press sends nothing, yet the counter below
    // still moves to 3.
    if (is(action_type, "key_press") && matching_count) {
        _keyboard.key_press(key_name(key));
    } else if (is(action_type, "left_click") && matching_count) {
        _clicker.left_click();
    } else if (is(action_type, "right_click") && matching_count) {
        _clicker.right_click();
    } else if (is(action_type, "key_down")) {
        _keyboard.key_down(key_name(key));
    }
    _exercise_display->update_exercise_repeats(Value(exercise), Value(repeats));
}

void ExerciseActions::held_action(const Value& action_type, const Value& key) {
    // Presses and clicks are left out here, so holding the pose does not repeat them.
    if (is(action_type, "key_down")) _keyboard.key_down(key_name(key));
}

void ExerciseActions::release_action(const Value& action_type, const Value& key) {
    std::cout << "RELEASED" << std::endl;
    if (is(action_type, "key_down")) _keyboard.key_up(key_name(key));
}

void ExerciseActions::clear_exercise_display() {
    _exercise_display->clear_exericse_display();
    _exercises_displaying = false;
}


ActionTable exercise_actions(const std::shared_ptr<ExerciseActions>& actions) {
    // A member pointer carries no default arguments, so the braced values repeat those of the
    // header (repeats 0, an empty key) and must be kept in step with it.
    return {
        {"set_exercise_display",
         bind_action(actions, "set_exercise_display", &ExerciseActions::set_exercise_display, {Value()})},
        {"trigger_action",
         bind_action(actions, "trigger_action", &ExerciseActions::trigger_action, {Value(0), Value()})},
        {"held_action", bind_action(actions, "held_action", &ExerciseActions::held_action, {Value()})},
        {"release_action", bind_action(actions, "release_action", &ExerciseActions::release_action, {Value()})},
        {"clear_exercise_display",
         bind_action(actions, "clear_exercise_display", &ExerciseActions::clear_exercise_display)},
    };
}

}  // namespace vexmoro
