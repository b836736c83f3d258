#pragma once
// The body-part module "body": the body landmark detector, BodyPosition and BodyGesture on the
// engine's module base, with one tracker named "body". Its once-per-process set-up loads the pose
// classifier and the score smoother; its calibration places the extremity triggers.
#include "core/module.hpp"

namespace vexmoro {

class RunContext;

class BodyModule : public Module {
public:
    // Its positions classify poses against the exercise set `context` holds at each frame.
    explicit BodyModule(RunContext& context);
    static ModuleClass& module_class();

    // Reads and embeds every pose sample, installs the classifier, a fresh smoother and a fresh
    // hysteresis.
    static void _do_pre_initialization();
    // Runs the extremity-trigger calibration on the triggers that
    // "modules/body/calibrate_triggers/selected_triggers_to_calibrate" lists; `params` is unused.
    static CalibrationResult calibrate(const Value& params = Value());
};

// The body package's load-time step: what the body position reads when the package loads.
void load_body_package();

}  // namespace vexmoro
