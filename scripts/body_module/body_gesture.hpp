#pragma once
// A gesture of the body: announces itself on the console and keeps at most
// "modules/body/gestures_max_pos_queue" positions (null: all), read at each construction.
#include <string>

#include "core/gesture.hpp"

namespace vexmoro {

class BodyGesture : public Gesture {
public:
    BodyGesture(const std::string& name, PositionChecker position_checker, PositionTrackerPtr tracker);
};

}  // namespace vexmoro
