#pragma once
// The body-part module "speech": the listener's phrase as the landmark of one tracker named
// "speech", speech positions and one-frame speech gestures. Its reset also ends the listener.
#include "core/module.hpp"

namespace vexmoro {

class SpeechModule : public Module {
public:
    SpeechModule();
    static ModuleClass& module_class();

    // Resets the tracker, then ends the listener when it runs (for every user of it, voice typing
    // included).
    void reset() override;
};

}  // namespace vexmoro
