#pragma once
// The body-part module "eye": the eye landmark detector (gaze pipeline and 3D nose), EyePosition and
// EyeGesture on the engine's module base, with the one tracker "eye". Its networks load when a module
// object is made, never before.
#include "core/module.hpp"

namespace vexmoro {

class EyeModule : public Module {
public:
    EyeModule();
    static ModuleClass& module_class();
};

}  // namespace vexmoro
