/*
 * Ties the eye position, gesture and detector classes to the tracker name "eye" in one
 * description, which each EyeModule passes to its base.
 */
#include "eye_module/eye_module.hpp"

#include "eye_module/eye_gesture.hpp"
#include "eye_module/eye_landmark_detector.hpp"
#include "eye_module/eye_position.hpp"

namespace vexmoro {

ModuleClass& EyeModule::module_class() {
    // Built on the first call; later calls return the same object.
    static ModuleClass eye = [] {
        ModuleClass c;
        c._position_class = position_class<EyePosition>();
        c._gesture_class = gesture_class<EyeGesture>();
        c._landmark_detector_class = landmark_detector_class<EyeLandmarkDetector>();
        c._tracker_names = {"eye"};
        c._create = [](RunContext&) { return std::make_shared<EyeModule>(); };
        return c;
    }();
    return eye;
}

EyeModule::EyeModule() : Module(module_class()) {}

}  // namespace vexmoro
