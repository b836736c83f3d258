#pragma once
// A gesture of the eyes: a plain gesture whose position queue is bounded by
// "modules/eye/gestures_max_pos_queue" (null: unbounded), read at each construction.
#include <string>

#include "core/gesture.hpp"

namespace vexmoro {

class EyeGesture : public Gesture {
public:
    EyeGesture(const std::string& name, PositionChecker position_checker, PositionTrackerPtr tracker);
};

}  // namespace vexmoro
