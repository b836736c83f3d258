/*
 * Keeps a map from exercise name to count and hands the view a whole copy after each change. A new
 * list rebuilds the map at 0 and is remembered for later resets, while clearing sends an empty map
 * and leaves the stored counts alone. With a null view the counts are still kept.
 */
#include "gesture_event_handlers/exercise_display.hpp"

#include "common/errors.hpp"
#include "tools/view.hpp"

namespace vexmoro {

ExerciseDisplay::ExerciseDisplay(View* view) : _view(view) {}

void ExerciseDisplay::_show(const Value& counters) {
    // The element keeps what it is given, so it gets a copy the next change cannot reach.
    if (_view) _view->update_display_element("exercise_display_element", {{"exericses_repeats_dict", counters.deep_copy()}});
}

void ExerciseDisplay::set_exercise_display(const std::optional<std::vector<std::string>>& exercises) {
    if (exercises) _exercises = exercises;
    if (!_exercises) throw ValueError("no exercises to display: no list was given yet");
    Value counters = Value::map();
    // A name listed twice gets one counter: squat, squat, jump gives squat 0 and jump 0.
    for (const auto& name : *_exercises)
        if (!counters.as_map().find(name)) counters.as_map().set(name, Value(0));
    _exercise_repeats_dict = counters;
    _show(_exercise_repeats_dict);
}

void ExerciseDisplay::update_exercise_repeats(const Value& exercise, const Value& repeats) {
    if (exercise.is_none() || repeats.is_none()) return;
    _exercise_repeats_dict.as_map().set(exercise.as_text(), repeats);
    _show(_exercise_repeats_dict);
}

void ExerciseDisplay::clear_exericse_display() { _show(Value::map()); }

}  // namespace vexmoro
