/*
 * Describes speech to the core through one shared ModuleClass, which ties together its position,
 * gesture and detector types, and on reset ends the listener that a detector obtained.
 */
#include "speech_module/speech_module.hpp"

#include "speech_module/speech_gesture.hpp"
#include "speech_module/speech_landmark_detector.hpp"
#include "speech_module/speech_position.hpp"

namespace vexmoro {

ModuleClass& SpeechModule::module_class() {
    static ModuleClass speech = [] {
        ModuleClass c;
        c._position_class = position_class<SpeechPosition>();
        c._gesture_class = gesture_class<SpeechGesture>();
        c._landmark_detector_class = landmark_detector_class<SpeechLandmarkDetector>();
        c._tracker_names = {"speech"};
        c._runs_without_camera = true;
        c._create = [](RunContext&) { return std::make_shared<SpeechModule>(); };
        return c;
    }();
    return speech;
}

SpeechModule::SpeechModule() : Module(module_class()) {}

void SpeechModule::reset() {
    Module::reset();
    // Null when no detector has obtained the listener, as with speech disabled; only the base
    // reset then takes effect.
    Ask_QELO* listener = SpeechLandmarkDetector::ask_qelo();
    if (listener && listener->get_is_running()) listener->end();
}

}  // namespace vexmoro
