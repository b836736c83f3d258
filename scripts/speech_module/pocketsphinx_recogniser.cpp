#include "speech_module/pocketsphinx_recogniser.hpp"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fsg_model.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>

#include "common/errors.hpp"
#include "common/json.hpp"
#include "speech_module/resampler.hpp"

namespace vexmoro {

namespace {

constexpr int kModelRate = 16000;  // the rate of the en-us acoustic model
constexpr const char* kAcousticFolder = "en-us";
constexpr const char* kDictionary = "cmudict-en-us.dict";
constexpr const char* kSearch = "vexmoro_commands";
constexpr const char* kPhoneWordPrefix = "vx-phone-";

// The phone set of the en-us model (CMU); each becomes a one-phone word of the rejection loop.
const char* const kPhones[] = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH", "EH", "ER", "EY",
                               "F",  "G",  "HH", "IH", "IY", "JH", "K",  "L",  "M",  "N",  "NG", "OW", "OY",
                               "P",  "R",  "S",  "SH", "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};

std::vector<std::string> words_of(const std::string& phrase) {
    std::istringstream in(phrase);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

struct DecoderDeleter {
    void operator()(ps_decoder_t* ps) const { ps_free(ps); }
};
using Decoder = std::unique_ptr<ps_decoder_t, DecoderDeleter>;

Decoder make_decoder(const std::string& folder) {
    static std::once_flag silenced;
    // pocketsphinx logs its whole configuration and every step; none of it is for the console.
    std::call_once(silenced, [] { err_set_logfp(nullptr); });
    const std::string hmm = (std::filesystem::path(folder) / kAcousticFolder).string();
    const std::string dict = (std::filesystem::path(folder) / kDictionary).string();
    for (const auto& needed : {hmm + "/mdef", dict}) {
        if (!std::filesystem::exists(needed)) {
            throw RuntimeError("no pocketsphinx model in " + folder + " (" + needed +
                               " is missing; Debian's package pocketsphinx-en-us provides it)");
        }
    }
    // An utterance ends after 0.3 s of silence (the library's default is 0.5 s): commands are short,
    // and the end of an utterance is when a command that no partial result settled on fires.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict", dict.c_str(),
                                   "-vad_postspeech", "30", nullptr);
    if (!config) throw RuntimeError("pocketsphinx refused its configuration for " + folder);
    Decoder decoder(ps_init(config));
    cmd_ln_free_r(config);
    if (!decoder) throw RuntimeError("pocketsphinx could not load the model in " + folder);
    return decoder;
}

// The pronunciation of `word`, looked up as written and then in lower case; empty when unknown.
std::string pronunciation(ps_decoder_t* ps, const std::string& word) {
    for (const auto& spelling : {word, lower(word)}) {
        if (char* phones = ps_lookup_word(ps, spelling.c_str())) {
            std::string out = phones;
            ckd_free(phones);
            return out;
        }
    }
    return "";
}

// Makes every word of the phrases known to the decoder under its own spelling (so the text comes
// back exactly as the phrase is written). Returns the phrases whose words all have a pronunciation;
// the others are named on the console.
std::vector<std::string> usable_phrases(ps_decoder_t* ps, const std::vector<std::string>& phrases, bool report) {
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const auto& phrase : phrases) {
        const auto words = words_of(phrase);
        if (words.empty() || !seen.insert(phrase).second) continue;
        std::string unknown;
        for (const auto& word : words) {
            const std::string phones = pronunciation(ps, word);
            if (phones.empty()) {
                unknown = word;
                break;
            }
            if (char* existing = ps_lookup_word(ps, word.c_str())) {
                ckd_free(existing);
            } else {
                ps_add_word(ps, word.c_str(), phones.c_str(), FALSE);
            }
        }
        if (!unknown.empty()) {
            if (report) {
                std::cerr << "[Speech Module] the voice command \"" << phrase << "\" is left out: \"" << unknown
                          << "\" is not in the pocketsphinx dictionary" << std::endl;
            }
            continue;
        }
        kept.push_back(phrase);
    }
    return kept;
}

// The grammar: from the start state, each phrase as a chain of words to the final state, or any
// number of one-phone words, each costing `rejection`. The phrases themselves cost nothing, so the
// threshold means the same however many phrases there are.
void set_grammar(ps_decoder_t* ps, const std::vector<std::string>& phrases, double rejection) {
    int states = 3;
    for (const auto& phrase : phrases) states += static_cast<int>(words_of(phrase).size()) - 1;
    logmath_t* logmath = ps_get_logmath(ps);
    fsg_model_t* fsg = fsg_model_init(kSearch, logmath, 1.0f, states);
    fsg->start_state = 0;
    fsg->final_state = 1;
    const int garbage = 2;
    int next_state = 3;
    for (const auto& phrase : phrases) {
        const auto words = words_of(phrase);
        int from = 0;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const int to = i + 1 == words.size() ? 1 : next_state++;
            fsg_model_trans_add(fsg, from, to, 0, fsg_model_word_add(fsg, words[i].c_str()));
            from = to;
        }
    }
    fsg_model_null_trans_add(fsg, 0, garbage, 0);
    fsg_model_null_trans_add(fsg, garbage, 1, 0);
    const int32 phone_cost = logmath_log(logmath, rejection);
    for (const char* phone : kPhones) {
        const std::string word = kPhoneWordPrefix + lower(phone);
        if (ps_add_word(ps, word.c_str(), phone, FALSE) < 0) continue;
        fsg_model_trans_add(fsg, garbage, garbage, phone_cost, fsg_model_word_add(fsg, word.c_str()));
    }
    const bool failed = ps_set_fsg(ps, kSearch, fsg) != 0 || ps_set_search(ps, kSearch) != 0;
    fsg_model_free(fsg);  // the search keeps its own reference
    if (failed) throw RuntimeError("pocketsphinx refused the grammar of the voice commands");
}

// The hypothesis as a command: the empty text when the rejection loop took part in it.
std::string command_text(const char* hypothesis) {
    const std::string text = hypothesis ? hypothesis : "";
    return text.find(kPhoneWordPrefix) == std::string::npos ? text : "";
}

class PocketsphinxRecogniser : public SpeechRecogniser {
public:
    PocketsphinxRecogniser(Decoder decoder, int sample_rate)
        : decoder_(std::move(decoder)), resampler_(sample_rate, kModelRate) {
        if (ps_start_utt(decoder_.get()) < 0) throw RuntimeError("pocketsphinx could not start listening");
    }

    bool accept_waveform(const int16_t* samples, std::size_t count) override {
        ps_decoder_t* ps = decoder_.get();
        buffer_.clear();
        resampler_.process(samples, count, buffer_);
        if (ps_process_raw(ps, buffer_.data(), buffer_.size(), FALSE, FALSE) < 0) {
            throw RuntimeError("pocketsphinx failed to recognise a block");
        }
        if (ps_get_in_speech(ps)) {
            heard_speech_ = true;
            _update_partial();
            return false;
        }
        if (!heard_speech_) return false;
        // The voice activity detector has heard the speech end: the utterance is over.
        ps_end_utt(ps);
        int32 score = 0;
        text_ = command_text(ps_get_hyp(ps, &score));
        partial_.clear();
        last_hypothesis_.clear();
        heard_speech_ = false;
        if (ps_start_utt(ps) < 0) throw RuntimeError("pocketsphinx could not start listening");
        return true;
    }

    std::string result() override { return dump_json(Value(ValueMap{{"text", Value(text_)}})); }
    std::string partial_result() override { return dump_json(Value(ValueMap{{"partial", Value(partial_)}})); }

private:
    // Mid-utterance the best path wavers; a hypothesis is passed on as partial text only when two
    // blocks in a row agree on it, so a command that the path touches on the way to speech outside
    // the grammar does not fire.
    void _update_partial() {
        int32 score = 0;
        const std::string hypothesis = command_text(ps_get_hyp(decoder_.get(), &score));
        if (!hypothesis.empty() && hypothesis == last_hypothesis_) partial_ = hypothesis;
        last_hypothesis_ = hypothesis;
    }

    Decoder decoder_;
    Resampler resampler_;
    std::vector<int16_t> buffer_;
    bool heard_speech_ = false;
    std::string text_;
    std::string partial_;
    std::string last_hypothesis_;
};

class PocketsphinxModel : public SpeechModel {
public:
    PocketsphinxModel(const std::string& folder, const std::vector<std::string>& phrases, double rejection)
        : folder_(folder), requested_(phrases), rejection_(rejection) {
        if (!(rejection > 0 && rejection <= 1)) {
            throw ValueError("the pocketsphinx rejection threshold must lie in (0, 1], not " + std::to_string(rejection));
        }
        spare_ = _prepare(true);
    }

    std::unique_ptr<SpeechRecogniser> make_recogniser(int sample_rate) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Decoder decoder = spare_ ? std::move(spare_) : _prepare(false);
        return std::make_unique<PocketsphinxRecogniser>(std::move(decoder), sample_rate);
    }

    const std::vector<std::string>& phrases() const { return phrases_; }

private:
    Decoder _prepare(bool report) {
        Decoder decoder = make_decoder(folder_);
        phrases_ = usable_phrases(decoder.get(), requested_, report);
        if (phrases_.empty()) throw RuntimeError("pocketsphinx has no voice command to listen for");
        set_grammar(decoder.get(), phrases_, rejection_);
        return decoder;
    }

    std::mutex mutex_;
    std::string folder_;
    std::vector<std::string> requested_;
    std::vector<std::string> phrases_;
    double rejection_;
    Decoder spare_;  // made while loading, so every problem shows then; handed to the first recogniser
};

}  // namespace

std::shared_ptr<SpeechModel> load_pocketsphinx_model(const std::string& folder, const std::vector<std::string>& phrases,
                                                     double rejection) {
    return std::make_shared<PocketsphinxModel>(folder, phrases, rejection);
}

std::vector<std::string> pocketsphinx_phrases(const SpeechModel& model) {
    const auto* ps = dynamic_cast<const PocketsphinxModel*>(&model);
    return ps ? ps->phrases() : std::vector<std::string>{};
}

}  // namespace vexmoro
