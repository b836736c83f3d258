#pragma once
// The actions of the exercise events: a key press, a held key or a mouse click per counted
// repetition, as the exercise's configuration says, and the repetition counters on the view.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/value.hpp"
#include "gesture_event_handlers/handler_action_tables.hpp"
#include "gesture_event_handlers/pydirect_directx_actions.hpp"

namespace vexmoro {

class ExerciseDisplay;
class RunContext;

class ExerciseActions {
public:
    // `context`: the exercise set in use.
    ExerciseActions(std::shared_ptr<ExerciseDisplay> exercise_display, const RunContext& context);

    // Once until cleared: the counters of the exercise list, or of every activated exercise of the
    // exercise set in use.
    void set_exercise_display(const std::optional<std::vector<std::string>>& exercises = std::nullopt);
    // "key_press", "left_click", "right_click": only on a matching repetition; "key_down": always.
    // Then the exercise's counter shows `repeats`.
    void trigger_action(const std::string& exercise, bool matching_count, const Value& action_type,
                        int64_t repeats = 0, const Value& key = Value());
    void held_action(const Value& action_type, const Value& key = Value());
    void release_action(const Value& action_type, const Value& key = Value());
    void clear_exercise_display();

    bool displaying() const { return _exercises_displaying; }

private:
    std::shared_ptr<ExerciseDisplay> _exercise_display;
    const RunContext& _context;
    pydirect_directx_actions::Keyboard _keyboard;
    pydirect_directx_actions::Clicker _clicker;
    bool _exercises_displaying = false;
};

// Function name -> action, for the handler name "ExerciseActions".
ActionTable exercise_actions(const std::shared_ptr<ExerciseActions>& actions);

}  // namespace vexmoro
