#pragma once
// What a body-game handler shows: its extremity circles and the "walking" counter, each set up once
// and taken away again by the handler that showed it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexmoro {

class ExerciseDisplay;
class ExtremityCircles;

class WalkingOverlays {
public:
    WalkingOverlays(std::shared_ptr<ExerciseDisplay> exercise_display, std::shared_ptr<ExtremityCircles> extremity_circles);

    // The circles named and the counter, each once until clear().
    void show(const std::vector<std::string>& circles);
    void count(int64_t repeats);
    void circle(const std::string& extremity_name, int64_t repeats, bool active);
    // Takes away what show() put up, and nothing else.
    void clear();

private:
    std::shared_ptr<ExerciseDisplay> _exercise_display;
    std::shared_ptr<ExtremityCircles> _extremity_circles;
    bool _circles_displaying = false;
    bool _exercises_displaying = false;
};

}  // namespace vexmoro
