/*
 * Joins the body's detector, position and gesture classes into the description the engine's module
 * base works from, and supplies the set-up and calibration steps. The set-up fills three slots
 * shared by all body positions, and must run before a position is built from a full pose, or that
 * position throws.
 */
#include "body_module/body_module.hpp"

#include "body_module/body_gesture.hpp"
#include "body_module/body_landmark_detector.hpp"
#include "body_module/body_position.hpp"
#include "body_module/calibrate_triggers.hpp"
#include "core/run_context.hpp"
#include "tools/config.hpp"

namespace vexmoro {

ModuleClass& BodyModule::module_class() {
    // Built on the first call and then shared: callers get a reference to this one object, so a
    // change made through it is seen by all.
    static ModuleClass body = [] {
        ModuleClass c;
        c._position_class = position_class<BodyPosition>();
        c._gesture_class = gesture_class<BodyGesture>();
        c._landmark_detector_class = landmark_detector_class<BodyLandmarkDetector>();
        c._tracker_names = {"body"};
        c._do_pre_initialization = &BodyModule::_do_pre_initialization;
        c._calibrate = [](const Value& params) { return BodyModule::calibrate(params); };
        c._create = [](RunContext& context) { return std::make_shared<BodyModule>(context); };
        return c;
    }();
    return body;
}

BodyModule::BodyModule(RunContext& context) : Module(module_class()) {
    // Replaces the plain position class with a factory that asks for the exercise set at each
    // call, so a switch applies from the next position on. It holds `context` by reference, which
    // must therefore outlive the factory.
    _use_position_class([&context](LandmarkMapPtr raw_body_data, std::optional<NameSet> used_primitives) -> PositionPtr {
        return std::make_shared<BodyPosition>(std::move(raw_body_data), std::move(used_primitives),
                                              context.exercise_set());
    });
}

void BodyModule::_do_pre_initialization() {
    // Running this again drops the smoothing and hysteresis built up from earlier frames.
    BodyPosition::pose_classification() = std::make_shared<PoseClassification>();
    BodyPosition::filtered_pose_classification() = std::make_shared<EMASmoothing>();
    BodyPosition::classification_hysteresis() = std::make_shared<ClassificationHysteresis>();
}

CalibrationResult BodyModule::calibrate(const Value&) {
    ExtremityTriggerCalibration calibration;
    calibration.set_selected_triggers(
        Config::getinstance().get_data("modules/body/calibrate_triggers/selected_triggers_to_calibrate"));
    return calibration.calibrate();
}

void load_body_package() { BodyPosition::load_class_settings(); }

}  // namespace vexmoro
