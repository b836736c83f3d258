/*
 * Registers the hand module's position, gesture and detector classes with the engine in one class
 * record, and routes its calibration request. The calibration goes through a replaceable function,
 * which ScopedDepthCalibrationRun swaps for its lifetime.
 */
#include "hand_module/hand_module.hpp"

#include "hand_module/calibrate_depth.hpp"
#include "hand_module/hand_gesture.hpp"
#include "hand_module/hand_landmark_detector.hpp"
#include "hand_module/hand_position.hpp"

namespace vexmoro {

namespace {

// Returns a reference to the one shared function, so an assignment through it changes what
// calibrate() runs. The default builds DepthCalibration inside the call, so the camera is opened
// when a calibration starts and not before.
std::function<CalibrationResult()>& depth_calibration_run() {
    static std::function<CalibrationResult()> run = [] { return DepthCalibration().calibrate(); };
    return run;
}

CalibrationResult calibrate(const Value& params) {
    // Only the exact text "depth" opens the calibration; anything else is no request of ours.
    if (params.is_text() && params.as_text() == "depth") return depth_calibration_run()();
    return {};
}

}  // namespace

ModuleClass& HandModule::module_class() {
    static ModuleClass hand = [] {
        ModuleClass c;
        c._position_class = position_class<HandPosition>();
        c._gesture_class = gesture_class<HandGesture>();
        c._landmark_detector_class = landmark_detector_class<HandLandmarkDetector>();
        c._tracker_names = {"Right", "Left"};
        c._calibrate = calibrate;
        c._create = [](RunContext&) { return std::make_shared<HandModule>(); };
        return c;
    }();
    return hand;
}

HandModule::HandModule() : Module(module_class()) {}

ScopedDepthCalibrationRun::ScopedDepthCalibrationRun(std::function<CalibrationResult()> run)
    : previous_(std::exchange(depth_calibration_run(), std::move(run))) {}

// Puts back what the constructor took out, so nested replacements unwind correctly when destroyed
// in reverse order.
ScopedDepthCalibrationRun::~ScopedDepthCalibrationRun() { depth_calibration_run() = std::move(previous_); }

}  // namespace vexmoro
