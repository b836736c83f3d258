#pragma once
// The repetition counters of the preview window: one line per exercise, handed whole to the view's
// "exercise_display_element" each time they change. One per handler dispatcher, shared by every
// handler that counts.
#include <optional>
#include <string>
#include <vector>

#include "common/value.hpp"

namespace vexmoro {

class View;

class ExerciseDisplay {
public:
    explicit ExerciseDisplay(View* view);

    // Shows every listed exercise at 0, replacing all counters; without a list, the last list
    // again (ValueError when no list was ever given).
    void set_exercise_display(const std::optional<std::vector<std::string>>& exercises = std::nullopt);
    // Sets one counter (an unlisted name goes last) and shows them all; nothing without both values.
    void update_exercise_repeats(const Value& exercise, const Value& repeats);
    // Takes the counters off the view; they are kept for the next update.
    void clear_exericse_display();

    const Value& counters() const { return _exercise_repeats_dict; }

private:
    void _show(const Value& counters);

    View* _view;
    std::optional<std::vector<std::string>> _exercises;
    Value _exercise_repeats_dict = Value::map();
};

}  // namespace vexmoro
