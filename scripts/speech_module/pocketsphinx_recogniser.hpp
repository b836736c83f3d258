#pragma once
// pocketsphinx behind the recogniser seam, for when no Vosk model is installed: a grammar of the
// configured phrases, plus a loop of single phones that absorbs speech outside them. Each phone of
// that loop costs `rejection` (a probability): the smaller it is, the more readily speech counts as
// one of the phrases. An utterance that the loop wins gives the empty text.
#include <memory>
#include <string>
#include <vector>

#include "speech_module/recogniser.hpp"

namespace vexmoro {

// `folder` holds the acoustic model folder "en-us" and the dictionary "cmudict-en-us.dict" (the
// layout of Debian's pocketsphinx-en-us). A phrase with a word outside the dictionary is left out,
// with one console line. RuntimeError when the model is missing or no phrase is left.
std::shared_ptr<SpeechModel> load_pocketsphinx_model(const std::string& folder, const std::vector<std::string>& phrases,
                                                     double rejection);

// The phrases that load_pocketsphinx_model would keep (tests and the console).
std::vector<std::string> pocketsphinx_phrases(const SpeechModel& model);

}  // namespace vexmoro
