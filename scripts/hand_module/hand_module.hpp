#pragma once
// The body-part module "hand": the hand landmark detector, HandPosition and HandGesture on the
// engine's module base, with the trackers "Left" and "Right"; its class-level calibration "depth"
// runs the pen-pressure depth calibration.
#include <functional>

#include "core/module.hpp"

namespace vexmoro {

class HandModule : public Module {
public:
    // Loads the hand models through its detector.
    HandModule();
    // The hand module's class record: its classes, its tracker names and its calibration.
    static ModuleClass& module_class();
};

// Replaces the depth calibration run while it lives (tests).
class ScopedDepthCalibrationRun {
public:
    explicit ScopedDepthCalibrationRun(std::function<CalibrationResult()> run);
    ~ScopedDepthCalibrationRun();
    ScopedDepthCalibrationRun(const ScopedDepthCalibrationRun&) = delete;
    ScopedDepthCalibrationRun& operator=(const ScopedDepthCalibrationRun&) = delete;

private:
    std::function<CalibrationResult()> previous_;
};

}  // namespace vexmoro
