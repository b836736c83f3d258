#pragma once
// Which pose class the body is in, from the smoothed scores, with hysteresis: a class is entered
// when its score rises above the entry threshold and left when its score falls to the exit
// threshold or another class rises above the entry threshold. One class at a time, so a score that
// wavers around the entry threshold is one stay in the class, not many, and two exercises' states
// never hold together.
#include <map>
#include <string>

#include "body_module/classification/classification_smoothing.hpp"

namespace vexmoro {

class ClassificationHysteresis {
public:
    ClassificationHysteresis() = default;

    // Steps to the next frame's scores; returns, for every class of `scores`, whether the body is
    // in it. With `exit_threshold` at or above `entry_threshold` each class is simply its score
    // above the entry threshold. With `may_enter` false no class is entered in this frame (one that
    // is held stays as before).
    std::map<std::string, bool> operator()(const PoseScores& scores, double entry_threshold, double exit_threshold,
                                           bool may_enter = true);

    // The class the body is in; empty when none.
    std::string current;
};

}  // namespace vexmoro
