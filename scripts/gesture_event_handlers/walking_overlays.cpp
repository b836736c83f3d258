/*
 * Puts up and takes down two displays for one handler, with a flag for each so that repeated calls
 * do nothing twice. count and circle go straight to the displays without looking at the flags.
 */
#include "gesture_event_handlers/walking_overlays.hpp"

#include "common/value.hpp"
#include "gesture_event_handlers/exercise_display.hpp"
#include "gesture_event_handlers/extremity_circles.hpp"

namespace vexmoro {

// Both pointers are dereferenced later without a check, so neither may be null.
WalkingOverlays::WalkingOverlays(std::shared_ptr<ExerciseDisplay> exercise_display,
                                 std::shared_ptr<ExtremityCircles> extremity_circles)
    : _exercise_display(std::move(exercise_display)), _extremity_circles(std::move(extremity_circles)) {}

void WalkingOverlays::show(const std::vector<std::string>& circles) {
    // While the circles are up, a different list is ignored until clear(). The flag is set after
    // the call, so a set-up that throws is tried again.
    if (!_circles_displaying) {
        _extremity_circles->set_extremity_circles_dict(circles);
        _circles_displaying = true;
    }
    if (!_exercises_displaying) {
        _exercise_display->set_exercise_display(std::vector<std::string>{"walking"});
        _exercises_displaying = true;
    }
}

void WalkingOverlays::count(int64_t repeats) {
    _exercise_display->update_exercise_repeats(Value("walking"), Value(repeats));
}

void WalkingOverlays::circle(const std::string& extremity_name, int64_t repeats, bool active) {
    _extremity_circles->update_extremity_circle(extremity_name, repeats, active);
}

void WalkingOverlays::clear() {
    if (_circles_displaying) {
        _extremity_circles->clear_extremity_circles();
        _circles_displaying = false;
    }
    if (_exercises_displaying) {
        _exercise_display->clear_exericse_display();
        _exercises_displaying = false;
    }
}

}  // namespace vexmoro
