#include "speech_module/vosk_recogniser.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "common/errors.hpp"
#include "common/inference/model_files.hpp"
#include "common/json.hpp"

namespace vexmoro {

namespace {

// Opaque objects of the library.
struct VoskModelHandle;
struct VoskRecognizerHandle;
struct VoskSpkModelHandle;

// The functions of libvosk's C interface that we call, by their exported names.
struct VoskLibrary {
    void* handle = nullptr;
    void (*set_log_level)(int) = nullptr;
    VoskModelHandle* (*model_new)(const char*) = nullptr;
    void (*model_free)(VoskModelHandle*) = nullptr;
    VoskRecognizerHandle* (*recognizer_new)(VoskModelHandle*, float) = nullptr;
    void (*recognizer_set_max_alternatives)(VoskRecognizerHandle*, int) = nullptr;
    int (*recognizer_accept_waveform)(VoskRecognizerHandle*, const char*, int) = nullptr;
    const char* (*recognizer_result)(VoskRecognizerHandle*) = nullptr;
    const char* (*recognizer_partial_result)(VoskRecognizerHandle*) = nullptr;
    void (*recognizer_free)(VoskRecognizerHandle*) = nullptr;
    VoskSpkModelHandle* (*spk_model_new)(const char*) = nullptr;
    void (*spk_model_free)(VoskSpkModelHandle*) = nullptr;
    void (*recognizer_set_spk_model)(VoskRecognizerHandle*, VoskSpkModelHandle*) = nullptr;
    // The library stays mapped for the life of the process: its own statics end with it.
};

template <class F>
void bind(VoskLibrary& lib, F& slot, const char* name, const std::string& path) {
    slot = reinterpret_cast<F>(dlsym(lib.handle, name));
    if (!slot) throw RuntimeError("the library " + path + " is not a usable Vosk library (no " + name + ")");
}

std::shared_ptr<VoskLibrary> open_library(const std::string& requested) {
    static std::mutex mutex;
    static std::shared_ptr<VoskLibrary> cached;
    static std::string cached_path;
    const std::string path = requested.empty() ? inference::vosk_library() : requested;
    std::lock_guard<std::mutex> lock(mutex);
    if (cached && cached_path == path) return cached;

    auto lib = std::make_shared<VoskLibrary>();
    lib->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib->handle) {
        const char* why = dlerror();
        throw RuntimeError("cannot load the Vosk library " + path + ": " + (why ? why : "unknown error"));
    }
    bind(*lib, lib->set_log_level, "vosk_set_log_level", path);
    bind(*lib, lib->model_new, "vosk_model_new", path);
    bind(*lib, lib->model_free, "vosk_model_free", path);
    bind(*lib, lib->recognizer_new, "vosk_recognizer_new", path);
    bind(*lib, lib->recognizer_set_max_alternatives, "vosk_recognizer_set_max_alternatives", path);
    bind(*lib, lib->recognizer_accept_waveform, "vosk_recognizer_accept_waveform", path);
    bind(*lib, lib->recognizer_result, "vosk_recognizer_result", path);
    bind(*lib, lib->recognizer_partial_result, "vosk_recognizer_partial_result", path);
    bind(*lib, lib->recognizer_free, "vosk_recognizer_free", path);
    bind(*lib, lib->spk_model_new, "vosk_spk_model_new", path);
    bind(*lib, lib->spk_model_free, "vosk_spk_model_free", path);
    bind(*lib, lib->recognizer_set_spk_model, "vosk_recognizer_set_spk_model", path);
    // Silent from the first use on: Vosk's informational lines are not ours to print.
    lib->set_log_level(-1);
    cached = lib;
    cached_path = path;
    return lib;
}

// With one alternative Vosk gives {"alternatives": [{"confidence": c, "text": words}]}; the
// listener reads {"text": words}. Other members (a speaker vector) pass through.
std::string final_text_json(const char* vosk_json) {
    const Value parsed = parse_json(vosk_json ? vosk_json : "{}");
    ValueMap out;
    std::string text;
    if (const Value* alternatives = parsed.as_map().find("alternatives");
        alternatives && alternatives->is_list() && !alternatives->as_list().empty()) {
        if (const Value* words = (*alternatives)[0].as_map().find("text")) text = words->as_text();
    } else if (const Value* words = parsed.as_map().find("text")) {
        text = words->as_text();
    }
    out.set("text", Value(text));
    for (const auto& [key, value] : parsed.as_map()) {
        if (key != "alternatives" && key != "text") out.set(key, value);
    }
    return dump_json(Value(std::move(out)));
}

class VoskSpeakerModel : public SpeakerModel {
public:
    VoskSpeakerModel(std::shared_ptr<VoskLibrary> lib, const std::string& folder) : lib_(std::move(lib)) {
        model_ = lib_->spk_model_new(folder.c_str());
        if (!model_) throw RuntimeError("Vosk could not load the speaker model in " + folder);
    }
    ~VoskSpeakerModel() override { lib_->spk_model_free(model_); }
    VoskSpkModelHandle* handle() const { return model_; }
    const std::shared_ptr<VoskLibrary>& library() const { return lib_; }

private:
    std::shared_ptr<VoskLibrary> lib_;
    VoskSpkModelHandle* model_ = nullptr;
};

class VoskRecogniser : public SpeechRecogniser {
public:
    VoskRecogniser(std::shared_ptr<VoskLibrary> lib, std::shared_ptr<VoskModelHandle> model, int sample_rate)
        : lib_(std::move(lib)), model_(std::move(model)) {
        recognizer_ = lib_->recognizer_new(model_.get(), static_cast<float>(sample_rate));
        if (!recognizer_) throw RuntimeError("Vosk could not make a recogniser at " + std::to_string(sample_rate) + " Hz");
        // One alternative: the text is read from it (the confidence-weighted default aborted on
        // some utterance ends).
        lib_->recognizer_set_max_alternatives(recognizer_, 1);
    }
    ~VoskRecogniser() override { lib_->recognizer_free(recognizer_); }

    bool accept_waveform(const int16_t* samples, std::size_t count) override {
        const int ended = lib_->recognizer_accept_waveform(recognizer_, reinterpret_cast<const char*>(samples),
                                                           static_cast<int>(count * sizeof(int16_t)));
        if (ended < 0) throw RuntimeError("Vosk failed to recognise a block");
        return ended == 1;
    }
    std::string result() override { return final_text_json(lib_->recognizer_result(recognizer_)); }
    bool set_speaker_model(const std::shared_ptr<SpeakerModel>& model) override {
        auto* speaker = dynamic_cast<VoskSpeakerModel*>(model.get());
        if (model && (!speaker || speaker->library() != lib_)) return false;
        // Vosk keeps using a speaker model once given, so it is kept for the recogniser's life;
        // without a new one the vectors come on and the listener lets them pass.
        if (speaker) {
            lib_->recognizer_set_spk_model(recognizer_, speaker->handle());
            speaker_ = model;
        }
        return true;
    }
    std::string partial_result() override {
        const char* partial = lib_->recognizer_partial_result(recognizer_);
        return partial ? partial : "{}";
    }

private:
    std::shared_ptr<VoskLibrary> lib_;
    std::shared_ptr<VoskModelHandle> model_;
    VoskRecognizerHandle* recognizer_ = nullptr;
    std::shared_ptr<SpeakerModel> speaker_;  // kept while the recogniser may use it
};

bool file_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Vosk loads a model without a decoding graph (it is meant for grammars given at run time) and then
// crashes when a plain recogniser is made from it, so such a folder is refused here.
void check_decoding_graph(const std::string& folder) {
    for (const char* dir : {"graph", ""}) {
        const std::filesystem::path graph = std::filesystem::path(folder) / dir;
        if (file_exists(graph / "HCLG.fst") || (file_exists(graph / "HCLr.fst") && file_exists(graph / "Gr.fst"))) return;
    }
    throw RuntimeError("the Vosk model in " + folder + " has no decoding graph (graph/HCLG.fst, or graph/HCLr.fst with graph/Gr.fst)");
}

class VoskModel : public SpeechModel {
public:
    VoskModel(std::shared_ptr<VoskLibrary> lib, const std::string& folder) : lib_(std::move(lib)) {
        check_decoding_graph(folder);
        VoskModelHandle* model = lib_->model_new(folder.c_str());
        if (!model) throw RuntimeError("Vosk could not load the model in " + folder);
        auto library = lib_;
        model_ = std::shared_ptr<VoskModelHandle>(model, [library](VoskModelHandle* m) { library->model_free(m); });
    }
    std::unique_ptr<SpeechRecogniser> make_recogniser(int sample_rate) override {
        return std::make_unique<VoskRecogniser>(lib_, model_, sample_rate);
    }

private:
    std::shared_ptr<VoskLibrary> lib_;
    std::shared_ptr<VoskModelHandle> model_;
};

}  // namespace

std::shared_ptr<SpeechModel> load_vosk_model(const std::string& folder, const std::string& library) {
    return std::make_shared<VoskModel>(open_library(library), folder);
}

std::shared_ptr<SpeakerModel> load_vosk_speaker_model(const std::string& folder, const std::string& library) {
    // Vosk ends the process on some missing files, so they are looked for first.
    for (const char* file : {"mfcc.conf", "final.ext.raw", "mean.vec", "transform.mat"}) {
        if (!file_exists(std::filesystem::path(folder) / file))
            throw RuntimeError("no Vosk speaker model in " + folder + " (" + file + " is missing)");
    }
    return std::make_shared<VoskSpeakerModel>(open_library(library), folder);
}

}  // namespace vexmoro
