#include "gesture_event_handlers/extremity_walking.hpp"

#include "gesture_event_handlers/exercise_display.hpp"
#include "gesture_event_handlers/extremity_circles.hpp"

namespace vexmoro {

ExtremityWalkingActions::ExtremityWalkingActions(std::shared_ptr<ExerciseDisplay> exercise_display,
                                                 std::shared_ptr<ExtremityCircles> extremity_circles)
    : _exercise_display(std::move(exercise_display)), _extremity_circles(std::move(extremity_circles)) {}

void ExtremityWalkingActions::walking_trigger_action(int64_t repeats, const std::string& current_key) {
    _keys.down(current_key);
    _exercise_display->update_exercise_repeats(Value("walking"), Value(repeats));
}

void ExtremityWalkingActions::held_action(const std::string& current_key) { _keys.down(current_key); }

void ExtremityWalkingActions::walking_release_action(const std::string& current_key) { _keys.up(current_key); }

void ExtremityWalkingActions::extremity_trigger_action(const std::string& extremity_name, int64_t repeats) {
    _extremity_circles->update_extremity_circle(extremity_name, repeats, true);
}

void ExtremityWalkingActions::extremity_release_action(const std::string& extremity_name, int64_t repeats) {
    _extremity_circles->update_extremity_circle(extremity_name, repeats, false);
}

void ExtremityWalkingActions::set_displays() {
    if (!_circles_displaying) {
        _extremity_circles->set_extremity_circles_dict(
            std::vector<std::string>{"left_walking", "right_walking", "up_walking", "down_walking"});
        _circles_displaying = true;
    }
    if (!_exercises_displaying) {
        _exercise_display->set_exercise_display(std::vector<std::string>{"walking"});
        _exercises_displaying = true;
    }
}

void ExtremityWalkingActions::clear_display() {
    _keys.release_all();
    if (_circles_displaying) {
        _extremity_circles->clear_extremity_circles();
        _circles_displaying = false;
    }
    if (_exercises_displaying) {
        _exercise_display->clear_exericse_display();
        _exercises_displaying = false;
    }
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
