/*
 * Ties the head's position, gesture and detector classes into one class record, which the
 * constructor hands to the module base.
 */
#include "head_module/head_module.hpp"

#include "head_module/head_gesture.hpp"
#include "head_module/head_landmark_detector.hpp"
#include "head_module/head_position.hpp"

namespace vexmoro {

ModuleClass& HeadModule::module_class() {
    // Built on the first call and then shared by every HeadModule.
    static ModuleClass head = [] {
        ModuleClass c;
        c._position_class = position_class<HeadPosition>();
        c._gesture_class = gesture_class<HeadGesture>();
        c._landmark_detector_class = landmark_detector_class<HeadLandmarkDetector>();
        c._tracker_names = {"head"};
        c._create = [](RunContext&) { return std::make_shared<HeadModule>(); };
        return c;
    }();
    return head;
}

HeadModule::HeadModule() : Module(module_class()) {}

}  // namespace vexmoro
