#pragma once
// The body-part module "head": the head landmark detector, HeadPosition and HeadGesture on the
// engine's module base, with one tracker named "head".
#include "core/module.hpp"

namespace vexmoro {

class HeadModule : public Module {
public:
    // Loads the face model through its detector (the model is read here, not at set-up).
    HeadModule();
    // The head module's class record: its classes, its tracker name and its once-per-class mark.
    static ModuleClass& module_class();
};

}  // namespace vexmoro
