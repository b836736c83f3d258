#pragma once
// A gesture of the head: a plain gesture whose position queue is bounded by
// "modules/head/gestures_max_pos_queue" (null: unbounded), read at each construction.
#include <string>

#include "core/gesture.hpp"

namespace vexmoro {

class HeadGesture : public Gesture {
public:
    HeadGesture(const std::string& name, PositionChecker position_checker, PositionTrackerPtr tracker);
};

}  // namespace vexmoro
