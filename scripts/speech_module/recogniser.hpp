#pragma once
// The recogniser seam, in the shape of Vosk's calls: a model loaded from a folder makes recognisers
// for a sample rate; a recogniser takes blocks of 16-bit mono samples, tells when an utterance
// ended, and gives the words as JSON: {"partial": words} while the utterance goes on,
// {"text": words} once it has ended. Vosk and pocketsphinx are the two back ends.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexmoro {

// A model that tells speakers apart (Vosk's speaker model): a recogniser given one reports, with
// every final result, the speaker's vector as "spk": [numbers].
class SpeakerModel {
public:
    virtual ~SpeakerModel() = default;
};

class SpeechRecogniser {
public:
    virtual ~SpeechRecogniser() = default;
    // Reports speaker vectors from now on (none: no longer). False when this recogniser cannot.
    virtual bool set_speaker_model(const std::shared_ptr<SpeakerModel>&) { return false; }
    // Feeds one block; true when an utterance ended with it. RuntimeError when recognition fails.
    virtual bool accept_waveform(const int16_t* samples, std::size_t count) = 0;
    // {"text": words} of the utterance that has just ended.
    virtual std::string result() = 0;
    // {"partial": words} of the utterance in progress.
    virtual std::string partial_result() = 0;
};

class SpeechModel {
public:
    virtual ~SpeechModel() = default;
    // A recogniser for audio at `sample_rate` Hz. RuntimeError when it cannot be made.
    virtual std::unique_ptr<SpeechRecogniser> make_recogniser(int sample_rate) = 0;
};

// What the listener asks for: the Vosk model folder and, for the fallback, the pocketsphinx model
// folder, the phrases to recognise and the rejection threshold for speech outside them.
struct SpeechModelRequest {
    std::string vosk_folder;
    std::string pocketsphinx_folder;
    std::vector<std::string> phrases;
    double rejection = 0;
};

using SpeechModelLoader = std::function<std::shared_ptr<SpeechModel>(const SpeechModelRequest&)>;

// True when `folder` holds the files Vosk needs to find a model: am/final.mdl with conf/model.conf,
// or the older final.mdl with mfcc.conf.
bool holds_vosk_model(const std::string& folder);

// Vosk when the Vosk folder holds a model, pocketsphinx with a grammar of the phrases otherwise.
// Prints on the console which recogniser runs and why. RuntimeError with a clear text when the
// chosen recogniser cannot be loaded.
std::shared_ptr<SpeechModel> load_speech_model(const SpeechModelRequest& request);

// The loader the listener uses (load_speech_model unless a test replaced it).
SpeechModelLoader speech_model_loader();

class ScopedSpeechModelLoader {
public:
    explicit ScopedSpeechModelLoader(SpeechModelLoader loader);
    ~ScopedSpeechModelLoader();
    ScopedSpeechModelLoader(const ScopedSpeechModelLoader&) = delete;
    ScopedSpeechModelLoader& operator=(const ScopedSpeechModelLoader&) = delete;

private:
    SpeechModelLoader previous_;
};

}  // namespace vexmoro
