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

// Loads a Vosk speaker model folder (vosk-model-spk-0.4: mfcc.conf, final.ext.raw, mean.vec,
// transform.mat). RuntimeError naming the first missing file, or when Vosk refuses the folder.
std::shared_ptr<SpeakerModel> load_vosk_speaker_model(const std::string& folder, const std::string& library = "");

}  // namespace vexmoro
