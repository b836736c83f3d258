#pragma once
// A speech gesture lives for exactly one frame: true at its first update, false at every later one.
// Its position queue is unbounded; it never stores more than two positions.
#include <string>

#include "core/gesture.hpp"

namespace vexmoro {

class SpeechGesture : public Gesture {
public:
    SpeechGesture(const std::string& name, PositionChecker position_checker, PositionTrackerPtr tracker);
    // Counts the frame and records the tracker's position; the position checker is not consulted.
    bool update() override;
};

}  // namespace vexmoro
