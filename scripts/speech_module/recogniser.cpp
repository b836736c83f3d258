/*
 * Chooses the speech back end by what lies on disk, then loads it. The choice sits behind one
 * process-wide loader that a mutex guards. speech_model_loader hands out a copy of it, and
 * ScopedSpeechModelLoader swaps another in for its own lifetime.
 */
#include "speech_module/recogniser.hpp"

#include <filesystem>
#include <iostream>
#include <mutex>

#include "speech_module/pocketsphinx_recogniser.hpp"
#include "speech_module/vosk_recogniser.hpp"

namespace vexmoro {

namespace {

bool file_exists(const std::filesystem::path& path) {
    // With an error code, a path that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::mutex& loader_mutex() {
    static std::mutex m;
    return m;
}

// Hands out a reference to the shared loader, so callers hold loader_mutex while they use it.
SpeechModelLoader& current_loader() {
    static SpeechModelLoader loader = load_speech_model;
    return loader;
}

}  // namespace

bool holds_vosk_model(const std::string& folder) {
    const std::filesystem::path dir(folder);
    return (file_exists(dir / "am" / "final.mdl") && file_exists(dir / "conf" / "model.conf")) ||
           (file_exists(dir / "final.mdl") && file_exists(dir / "mfcc.conf"));
}

std::shared_ptr<SpeechModel> load_speech_model(const SpeechModelRequest& request) {
    if (holds_vosk_model(request.vosk_folder)) {
        // An exception here goes to the caller: a Vosk model that is found but fails to load does
        // not lead to pocketsphinx.
        auto model = load_vosk_model(request.vosk_folder);
        std::cout << "[Speech Module] Vosk recognises speech with the model in " << request.vosk_folder << std::endl;
        return model;
    }
    auto model = load_pocketsphinx_model(request.pocketsphinx_folder, request.phrases, request.rejection);
    std::cout << "[Speech Module] no Vosk model in " << request.vosk_folder << ": pocketsphinx listens for the "
              << pocketsphinx_phrases(*model).size() << " voice commands of the data folder" << std::endl;
    return model;
}

SpeechModelLoader speech_model_loader() {
    std::lock_guard<std::mutex> lock(loader_mutex());
    // The copy is made under the lock, so the slow loading itself runs without it.
    return current_loader();
}

ScopedSpeechModelLoader::ScopedSpeechModelLoader(SpeechModelLoader loader) {
    std::lock_guard<std::mutex> lock(loader_mutex());
    previous_ = std::move(current_loader());
    current_loader() = std::move(loader);
}

ScopedSpeechModelLoader::~ScopedSpeechModelLoader() {
    std::lock_guard<std::mutex> lock(loader_mutex());
    // Nested replacements must end in reverse order, or an older loader is put back too early.
    current_loader() = std::move(previous_);
}

}  // namespace vexmoro
