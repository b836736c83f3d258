#pragma once
// Vosk behind the recogniser seam. libvosk.so (from the npm package vosk) ships without a header,
// so it is opened with dlopen and the few C functions we call are declared here.
#include <memory>
#include <string>

#include "speech_module/recogniser.hpp"

namespace vexmoro {

// Loads a Vosk model folder. `library`: path of libvosk.so (empty: where setup put it). RuntimeError
// when the library cannot be opened or Vosk cannot load the folder.
std::shared_ptr<SpeechModel> load_vosk_model(const std::string& folder, const std::string& library = "");

}  // namespace vexmoro
