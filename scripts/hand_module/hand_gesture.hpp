#pragma once
// A gesture of a hand: a plain gesture whose position queue is bounded by
// "modules/hand/gestures_max_pos_queue" (null: unbounded), read at each construction.
#include <string>

#include "core/gesture.hpp"

namespace vexmoro {

class HandGesture : public Gesture {
public:
    HandGesture(const std::string& name, PositionChecker position_checker, PositionTrackerPtr tracker);
};

}  // namespace vexmoro
