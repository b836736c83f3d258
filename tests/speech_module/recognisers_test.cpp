// The two real recognisers: pocketsphinx on speech spoken by espeak-ng with the grammar of the
// shipped voice commands, and Vosk through libvosk.so with a tiny model that the test writes (a
// loudness detector that hears "click"). Also the choice between them and their bad inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "common/errors.hpp"
#include "common/json.hpp"
#include "speech_module/listener_fakes.hpp"
#include "speech_module/pocketsphinx_recogniser.hpp"
#include "speech_module/recogniser.hpp"
#include "speech_module/resampler.hpp"
#include "speech_module/speech_clips.hpp"
#include "speech_module/speech_phrases.hpp"
#include "speech_module/vosk_recogniser.hpp"
#include "support/data_root.hpp"

namespace vexmoro {
namespace {

namespace fs = std::filesystem;
using testing::speech_clip;

// Both recognisers are driven the same way: recognise() cuts a clip into blocks, feeds them in
// order and gathers the JSON answers into a Heard, which the tests compare with the words that
// were spoken. Each fixture owns a scoped data root, looks for its tools or model in SetUp and
// skips the test when they are missing. The Vosk fixture also writes its model there, in the
// folder where the listener looks for one. The listener test goes round recognise() and pushes its
// blocks through a fake microphone. A block of 8000 samples lasts half a second at 16 kHz.
constexpr int kBlock = 8000;

// Feeds the samples block by block; returns the final texts (and the partial texts seen).
struct Heard {
    // One entry for each block at which the recogniser ended an utterance. Empty texts are kept,
    // so rejected speech may appear here as "".
    std::vector<std::string> finals;
    // Non-empty partial texts, with a repeat of the last one kept dropped. An empty text in
    // between does not reset this: "click", "", "click" gives a single entry.
    std::vector<std::string> partials;
};
// Text still pending after the last block is not fetched, so a clip needs enough silence at its
// end for the recogniser to close the utterance; speech_clip() adds 1.5 s by default. The
// recogniser is not reset here, and whatever it holds carries over to the next call.
Heard recognise(SpeechRecogniser& recogniser, const std::vector<int16_t>& samples) {
    Heard heard;
    for (std::size_t at = 0; at < samples.size(); at += kBlock) {
        // The last block may be short: 20000 samples go in as 8000, 8000 and 4000.
        const std::size_t n = std::min<std::size_t>(kBlock, samples.size() - at);
        if (recogniser.accept_waveform(samples.data() + at, n)) {
            heard.finals.push_back(parse_json(recogniser.result())["text"].as_text());
        } else {
            const std::string partial = parse_json(recogniser.partial_result())["partial"].as_text();
            if (!partial.empty() && (heard.partials.empty() || heard.partials.back() != partial)) heard.partials.push_back(partial);
        }
    }
    return heard;
}

std::string pocketsphinx_folder(const testing::ScopedDataRoot& root) {
    return root.data_dir() + "/ml_models/speech/pocketsphinx-en-us";
}

// The root is a member, so it exists before SetUp asks it for the model folder. A skip in SetUp
// also keeps the test body from running.
class Pocketsphinx : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::have_speech_tools()) GTEST_SKIP() << "needs espeak-ng and sox";
        if (!fs::exists(pocketsphinx_folder(root))) GTEST_SKIP() << "needs the pocketsphinx model (tools/setup.sh)";
    }
    testing::ScopedDataRoot root;
};

// Every shipped voice command, in two voices, at the microphone rates the recogniser meets.
TEST_F(Pocketsphinx, RecognisesTheShippedVoiceCommandsAndRejectsOtherSpeech) {
    // The scores below are relative to the number of phrases, so a command lost from the
    // configuration would not lower them. This loop makes such a loss fail.
    const std::vector<std::string> phrases = configured_phrases();
    for (const char* command : {"next mode", "pointer mode", "click", "double click", "pause", "resume",
                                "hand joystick", "walking mode", "shooter mode", "left shooter mode", "keypad mode"}) {
        ASSERT_NE(std::find(phrases.begin(), phrases.end(), command), phrases.end()) << command;
    }
    auto model = load_pocketsphinx_model(pocketsphinx_folder(root), phrases, 1e-12);
    // Every word of every shipped phrase is in the dictionary: none is left out of the grammar.
    EXPECT_EQ(pocketsphinx_phrases(*model), phrases);
    const std::vector<std::string> outside = {"what time is it", "open the door please", "hello there", "banana",
                                              "the weather is nice today", "good morning everyone", "I like coffee",
                                              "please close the window", "send an email to my mother",
                                              "it is raining again", "switch off the lights", "where is my phone",
                                              "see you tomorrow"};
    // The counters start afresh for each rate, so good results at one rate cannot hide bad ones at
    // the other.
    for (int rate : {16000, 44100}) {
        int right = 0, total = 0, rejected = 0, misheard_as_command = 0;
        for (const char* voice : {"en-us", "en", "en-us+f2"}) {
            // One recogniser hears all the clips of a voice in turn, so anything left over from
            // one utterance would spoil the next.
            auto recogniser = model->make_recogniser(rate);
            for (const auto& phrase : phrases) {
                const Heard heard = recognise(*recogniser, speech_clip(phrase, voice, rate));
                ++total;
                // The whole list must match: the right phrase with an extra final, even an empty
                // one, counts as wrong.
                if (heard.finals == std::vector<std::string>{phrase}) {
                    ++right;
                } else {
                    std::cout << rate << " Hz, " << voice << ": \"" << phrase << "\" heard as";
                    for (const auto& text : heard.finals) std::cout << " \"" << text << "\"";
                    std::cout << "\n";
                }
            }
            for (const auto& speech : outside) {
                const Heard heard = recognise(*recogniser, speech_clip(speech, voice, rate));
                // all_of holds for an empty list too, so speech that yields no final at all counts
                // as rejected, like speech that yields only empty texts.
                const bool silent = std::all_of(heard.finals.begin(), heard.finals.end(),
                                                [](const std::string& t) { return t.empty(); });
                rejected += silent ? 1 : 0;
                // Partial texts reach the speech module too: a command among them would fire.
                for (const auto& partial : heard.partials) {
                    if (std::find(phrases.begin(), phrases.end(), partial) == phrases.end()) continue;
                    std::cout << rate << " Hz, " << voice << ": \"" << speech << "\" passed through \"" << partial << "\"\n";
                    ++misheard_as_command;
                }
            }
        }
        // The 3 is the number of voices in the loop above and must change with it. With 13 other
        // utterances this makes 39, of which at least 36 must be rejected.
        const int others = static_cast<int>(3 * outside.size());
        std::cout << rate << " Hz: " << right << " of " << total << " commands right, " << rejected << " of "
                  << others << " other utterances rejected\n";
        // Integer arithmetic rounds the bar down: 11 phrases in three voices make 33 clips, and 33
        // * 8 / 10 asks for 26.
        EXPECT_GE(right, total * 8 / 10) << rate;
        EXPECT_GE(rejected, others - 3) << rate;
        EXPECT_LE(misheard_as_command, 1) << rate;
    }
}

TEST_F(Pocketsphinx, PhrasesWithUnknownWordsAreLeftOutWithOneLine) {
    ::testing::internal::CaptureStderr();
    // The four phrases cover mixed case, an unknown word, a plain command and an empty phrase. The
    // empty one is dropped without a message, since the expected output below holds one line only.
    auto model = load_pocketsphinx_model(pocketsphinx_folder(root), {"Scroll Mode", "frobnicate the widget", "click", ""}, 1e-12);
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "[Speech Module] the voice command \"frobnicate the widget\" is left out: \"frobnicate\" is not in "
                   "the pocketsphinx dictionary\n");
    EXPECT_EQ(pocketsphinx_phrases(*model), (std::vector<std::string>{"Scroll Mode", "click"}));
    // The text comes back written as the phrase is, capitals included.
    auto recogniser = model->make_recogniser(16000);
    EXPECT_EQ(recognise(*recogniser, speech_clip("scroll mode")).finals, std::vector<std::string>{"Scroll Mode"});

    ::testing::internal::CaptureStderr();
    // With no phrase left for the grammar, loading throws instead of giving a model that can hear
    // nothing.
    EXPECT_THROW(load_pocketsphinx_model(pocketsphinx_folder(root), {"frobnicate"}, 1e-10), RuntimeError);
    ::testing::internal::GetCapturedStderr();
}

TEST(PocketsphinxModel, AMissingModelOrABadThresholdIsAClearError) {
    // The folder exists but is empty, so the error has to come from the check for the model's
    // files.
    const std::string empty = testing::clip_folder() + "/no_model";
    fs::create_directories(empty);
    try {
        load_pocketsphinx_model(empty, {"click"}, 1e-10);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(std::string(e.what()), "no pocketsphinx model in " + empty + " (" + empty +
                                             "/en-us/mdef is missing; Debian's package pocketsphinx-en-us provides it)");
    }
    // The folder still lacks a model, yet the error is a ValueError: the threshold is checked
    // before the files are.
    EXPECT_THROW(load_pocketsphinx_model(empty, {"click"}, 0), ValueError);
}

// ---- Resampling --------------------------------------------------------------------------------

TEST(Resampler, KeepsToneAndLoudnessWhicheverWayTheBlocksAreCut) {
    for (auto [from, to] : {std::pair{44100, 16000}, std::pair{48000, 16000}, std::pair{8000, 16000}}) {
        SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
        std::vector<int16_t> tone(static_cast<std::size_t>(from));  // one second of 440 Hz
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(10000 * std::sin(2 * M_PI * 440 * i / from));
        std::vector<int16_t> whole, pieces;
        Resampler(from, to).process(tone.data(), tone.size(), whole);
        Resampler cut(from, to);
        // Block lengths run 1, 4, 13, 40, 121, 364, 96 and so on, between 1 and 997, so the cuts
        // fall at uneven places. The position moves on by the old length before the next one is
        // worked out.
        for (std::size_t at = 0, n = 1; at < tone.size(); at += n, n = n * 3 % 997 + 1) {
            cut.process(tone.data() + at, std::min(n, tone.size() - at), pieces);
        }
        // Exact equality means that the resampler must carry its state across calls; starting
        // afresh at each block would change the samples near the cuts.
        EXPECT_EQ(whole, pieces);
        EXPECT_NEAR(static_cast<double>(whole.size()), to, to * 0.01);
        // Away from the edges: the expected sine, within a few percent.
        double worst = 0;
        // Written as i + 100 < size because size - 100 would wrap round for a very short output.
        // Sample i is compared with the sine at the same time, so a delay fails as well: one
        // sample at 16 kHz shifts a 440 Hz tone by 0.17 radians, an error of up to about 1700
        // against the 300 allowed.
        for (std::size_t i = 100; i + 100 < whole.size(); ++i) {
            worst = std::max(worst, std::abs(whole[i] - 10000 * std::sin(2 * M_PI * 440 * i / to)));
        }
        EXPECT_LT(worst, 300);
    }
}

// ---- Vosk --------------------------------------------------------------------------------------

// A Vosk model of five small files: two one-state phones (silence and click) whose scores come
// from the frame's log energy, and a graph in which a run of click frames is the word "click".
std::string write_click_model(const std::string& folder) {
    fs::create_directories(folder + "/am");
    fs::create_directories(folder + "/conf");
    fs::create_directories(folder + "/graph");
    // With use-energy the first coefficient is the log energy E, the only input to which the
    // network gives weight. The 13 coefficients must match the network's input dimension. E = 15
    // would score -3 for silence and 3 for click; the two are equal at 12. Without dither the
    // features are the same on each run.
    std::ofstream(folder + "/conf/mfcc.conf") << "--use-energy=true\n--sample-frequency=16000\n--num-ceps=13\n--dither=0\n";
    // Phone 1 is silence in the topology written below, and the endpoint rules measure trailing
    // silence by it.
    std::ofstream(folder + "/conf/model.conf")
        << "--min-active=1\n--max-active=100\n--beam=10.0\n--lattice-beam=2.0\n--acoustic-scale=1.0\n"
           "--frame-subsampling-factor=1\n--endpoint.silence-phones=1\n"
           "--endpoint.rule2.min-trailing-silence=0.3\n--endpoint.rule3.min-trailing-silence=0.6\n"
           "--endpoint.rule4.min-trailing-silence=1.0\n";
    // Number 1 is the output label that the graph puts on its click arcs.
    std::ofstream(folder + "/graph/words.txt") << "<eps> 0\nclick 1\n";
    // Transition model, then a network whose two outputs are -E+12 (silence) and E-12 (click).
    std::ofstream(folder + "/am/final.mdl")
        << "<TransitionModel> \n<Topology> \n<TopologyEntry> \n<ForPhones> \n1 2 \n</ForPhones> \n"
           "<State> 0 <PdfClass> 0 <Transition> 0 0.5 <Transition> 1 0.5 </State> \n<State> 1 </State> \n"
           "</TopologyEntry> \n</Topology> \n<Tuples> 2 \n1 0 0 0 \n2 0 1 1 \n</Tuples> \n"
           "<LogProbs> \n [ 0 -0.6931472 -0.6931472 -0.6931472 -0.6931472 ]\n</LogProbs> \n</TransitionModel> \n"
           "<Nnet3> \ninput-node name=input dim=13\ncomponent-node name=affine component=affine input=input\n"
           "output-node name=output input=affine objective=linear\n\n<NumComponents> 1 \n"
           "<ComponentName> affine <FixedAffineComponent> <LinearParams> [\n"
           "  -1 0 0 0 0 0 0 0 0 0 0 0 0\n  1 0 0 0 0 0 0 0 0 0 0 0 0 ]\n<BiasParams> [ 12 -12 ]\n"
           "</FixedAffineComponent> \n</Nnet3> \n<LeftContext> 0 <RightContext> 0 <Priors> [ ]\n";
    // Silence loops at state 0; a click frame enters state 1 (emitting the word once, at a cost),
    // click frames stay there, silence returns.
    const std::string graph = "0 0 1 0\n0 0 2 0\n0 1 3 1 5.0\n0 1 4 1 5.0\n1 1 3 0\n1 1 4 0\n1 0 1 0\n1 0 2 0\n0\n1\n";
    // Each arc reads: from, to, input label, output label, cost. Input labels are transition ids,
    // two for each phone: 1 and 2 for silence, 3 and 4 for click. Labels are plain numbers, so
    // fstcompile needs no symbol tables. The temporary stream closes at the end of the statement,
    // so the file is complete before the command reads it.
    std::ofstream(folder + "/graph/HCLG.txt") << graph;
    const std::string command = "fstcompile '" + folder + "/graph/HCLG.txt' '" + folder + "/graph/HCLG.fst'";
    // An empty path reports the failure; the fixture's SetUp asserts against it.
    if (std::system(command.c_str()) != 0) return "";
    fs::remove(folder + "/graph/HCLG.txt");
    return folder;
}

// Silence with a loud tone burst of 0.1 s at each of the given seconds.
std::vector<int16_t> clicks_at(std::initializer_list<double> seconds, double length, int rate = 16000) {
    std::vector<int16_t> samples(static_cast<std::size_t>(length * rate), 0);
    for (double at : seconds) {
        // A tenth of a second at any rate: 1600 samples at 16 kHz, 4800 at 48 kHz. The index is
        // not checked, so each burst must start at least 0.1 s before the end of the clip.
        for (int i = 0; i < rate / 10; ++i) {
            // The step of 0.3 radians is per sample, so the pitch rises with the rate (about 764
            // Hz at 16 kHz). The model listens to loudness, so this does not matter.
            samples[static_cast<std::size_t>(at * rate) + i] = static_cast<int16_t>(10000 * std::sin(i * 0.3));
        }
    }
    return samples;
}

class Vosk : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v fstcompile >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs fstcompile (libfst-tools)";
        // The listener test never passes this path on; it relies on the listener finding the model
        // under this name in the data root.
        folder = write_click_model(root.data_dir() + "/ml_models/speech/vosk-model-small-en-us-0.15");
        ASSERT_FALSE(folder.empty());
    }
    testing::ScopedDataRoot root;
    std::string folder;
};

TEST_F(Vosk, TheRealLibraryRecognisesEachClickAsAnUtterance) {
    ASSERT_TRUE(holds_vosk_model(folder));
    ::testing::internal::CaptureStdout();
    auto model = load_speech_model({folder, "", {}, 1e-10});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[Speech Module] Vosk recognises speech with the model in " + folder + "\n");
    auto recogniser = model->make_recogniser(16000);
    // The bursts start at samples 16000 and 40000, in the third and sixth of eight blocks, with
    // 1.4 s of silence between them to end the first utterance.
    const Heard heard = recognise(*recogniser, clicks_at({1.0, 2.5}, 4.0));
    EXPECT_EQ(heard.finals, (std::vector<std::string>{"click", "click"}));
    // Two utterances but one partial, because recognise() drops a text equal to the last one it
    // kept.
    EXPECT_EQ(heard.partials, std::vector<std::string>{"click"});
    // At another rate Vosk resamples by itself.
    auto at_48k = model->make_recogniser(48000);
    EXPECT_EQ(recognise(*at_48k, clicks_at({1.0}, 3.0, 48000)).finals, std::vector<std::string>{"click"});
}

TEST_F(Vosk, ABrokenModelIsAClearErrorAndAFolderWithoutOneMeansPocketsphinx) {
    // The file stays in place with unusable content, so it is Vosk's own loading that fails.
    std::ofstream(folder + "/am/final.mdl", std::ios::trunc) << "<TransitionModel> broken";
    try {
        load_speech_model({folder, "", {}, 1e-10});
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(std::string(e.what()), "Vosk could not load the model in " + folder);
    }
    // Without its graph Vosk would load the model and crash at the recogniser.
    write_click_model(folder);
    // The model was written anew just before, so the graph is the only thing missing.
    fs::remove(folder + "/graph/HCLG.fst");
    try {
        load_speech_model({folder, "", {}, 1e-10});
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(std::string(e.what()), "the Vosk model in " + folder +
                                             " has no decoding graph (graph/HCLG.fst, or graph/HCLr.fst with graph/Gr.fst)");
    }

    // Without its graph the folder still counted as a Vosk model, since the load above threw and
    // did not fall back. Taking away model.conf is what changes the answer.
    fs::remove(folder + "/conf/model.conf");
    EXPECT_FALSE(holds_vosk_model(folder));
    // A plain return keeps the results gathered so far; only the fallback below needs the
    // pocketsphinx model.
    if (!fs::exists(root.data_dir() + "/ml_models/speech/pocketsphinx-en-us")) return;
    ::testing::internal::CaptureStdout();
    auto model = load_speech_model({folder, root.data_dir() + "/ml_models/speech/pocketsphinx-en-us", {"click"}, 1e-10});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[Speech Module] no Vosk model in " + folder + ": pocketsphinx listens for the 1 voice commands of the "
              "data folder\n");
    EXPECT_EQ(pocketsphinx_phrases(*model), std::vector<std::string>{"click"});
}

// The listener takes Vosk when its model folder holds a model.
TEST_F(Vosk, TheListenerHearsAClickThroughVosk) {
    auto mic = std::make_shared<testing::FakeMicrophone>();
    ScopedAudioInput audio(mic);
    // Ends any listener left from before, so that get() below builds a new one with the fake
    // microphone and this model.
    Ask_QELO::shut_down();
    Ask_QELO::set_up_component();
    ::testing::internal::CaptureStdout();
    Ask_QELO& listener = Ask_QELO::get();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[Speech Module] Vosk recognises speech with the model in " + folder + "\n");
    listener.start();
    ASSERT_TRUE(testing::eventually([&] { return mic->open(); }));
    // Block by block, as the microphone delivers them, until the click is heard (later silence
    // would replace it with the empty partial text).
    const std::vector<int16_t> audio_samples = clicks_at({0.5}, 2.0);
    bool heard = false;
    // Only whole blocks are pushed, four for this clip. The burst starts at sample 8000, so the
    // first block is pure silence and uses up its 300 ms wait.
    for (std::size_t at = 0; !heard && at + kBlock <= audio_samples.size(); at += kBlock) {
        mic->push(std::vector<int16_t>(audio_samples.begin() + at, audio_samples.begin() + at + kBlock));
        heard = testing::eventually_for(std::chrono::milliseconds(300), [&] { return listener.current_phrase() == "click"; });
    }
    EXPECT_TRUE(heard);
    // The listener has to end while the fake audio input is still installed; that goes at the end
    // of the scope.
    Ask_QELO::shut_down();
}

TEST(VoskLibrary, AMissingLibraryIsAClearError) {
    try {
        // The model folder does not exist either, so the expected message also shows that the
        // library is loaded first.
        load_vosk_model("/nowhere", "/nowhere/libvosk.so");
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        // rfind with position 0 tests for a prefix; the reason that follows it is left open.
        EXPECT_EQ(std::string(e.what()).rfind("cannot load the Vosk library /nowhere/libvosk.so: ", 0), 0u) << e.what();
    }
}

}  // namespace
}  // namespace vexmoro
