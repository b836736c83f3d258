#pragma once
// The voice listener: the system's one connection to the microphone. One process-wide Ask_QELO owns
// a listening thread that opens the default input device, feeds every block to the recogniser and
// keeps the latest recognised text (partial while the user speaks, final when an utterance ended).
// The speech module reads that text every frame; voice typing connects a writer for final texts.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/value.hpp"
#include "speech_module/audio_input.hpp"
#include "speech_module/recogniser.hpp"

namespace vexmoro {

// Receives the listener's final texts (voice typing's keyboard), on the listening thread.
class PhraseWriter {
public:
    virtual ~PhraseWriter() = default;
    virtual void type_write(const std::string& text) = 0;
};

// Nothing when a file or folder exists at `path`; otherwise FileNotFoundError
// "[Speech Module] <path> not found".
void check_path(const std::string& path);

// Where the component looks, fixed by its set-up at program start-up.
struct SpeechPaths {
    std::string DATA_PATH;           // the data folder
    std::string SPEECH_PATH;         // ml_models/speech/<modules/speech/language>: the Vosk model
    std::string SPEAKER_MODEL_PATH;  // ml_models/speech/<modules/speech/speaker_id>
    std::string SPEAKER_DATA_PATH;   // speaker_data.csv
};

class Ask_QELO {
public:
    // Judges the speaker of a final phrase from its speaker vector: true lets the phrase through.
    using SpeakerFilter = std::function<bool(const std::vector<double>& speaker_vector)>;

    // Frames per audio block.
    static constexpr int kBlockFrames = 8000;

    // The component's load-time step: computes the paths from "modules/speech/language" and
    // "modules/speech/speaker_id"; when "modules/speech/enabled" is true, checks that the speaker
    // model folder and then the speaker data file exist (check_path). The speech model folder is
    // not checked here. A later call computes everything anew (tests change data folders).
    static void set_up_component();
    // The paths of the last set-up; computed on first use when no set-up ran.
    static SpeechPaths paths();

    // The process-wide listener, created the first time a call succeeds: queries the default input
    // device's sample rate, loads the model and makes the recogniser. A failure (no input device,
    // a model that cannot be loaded) is thrown and keeps nothing, so a later call tries again.
    // Never starts, stops or disturbs a listening thread.
    static Ask_QELO& get();
    // The listener if one has been created, else nullptr; creates nothing.
    static Ask_QELO* existing();

    // Launches a listening thread. At most one loop works on the queue and the recogniser at a
    // time: a loop that is still finishing its last step is waited for, and a start while another
    // thread is on its way is not repeated.
    void start();
    // Asks the loop to leave after the step in hand; returns at once.
    void end();
    // True from the moment a listening thread has begun until `end`, or until its loop failed.
    bool get_is_running() const;

    // Final texts go to `writer` from now on, except the first one after connecting a listener
    // that had no writer.
    void connect_to_writer(std::shared_ptr<PhraseWriter> writer);
    void disconnect_from_writer();

    // The latest recognised text (final or partial), always whole.
    std::string current_phrase() const;
    // The text for the frame loop: current_phrase, except that a final text stays until it has
    // been taken here once. Partials come every block (two blocks often arrive together), so a
    // command could otherwise be replaced by the next "" before a slower frame loop saw it.
    std::string take_phrase();
    int samplerate() const { return _samplerate; }

    // Speaker-identification state kept on the listener's class for voice typing's speaker
    // identification; the listener itself never reads or writes it.
    static std::atomic<bool> _speaker_identification;
    static std::atomic<bool> _pause;
    static std::atomic<bool> _speaker_verified;
    static std::atomic<bool> _speaker_written;
    static std::atomic<bool> _speaker_asked;
    static std::atomic<int> _locked_speaker;  // -1: no speaker locked

    // Speaker identification's side of the listener, for whichever listener runs: final results
    // that carry a speaker vector go to the filter first (none: all pass), and the recogniser is
    // given the speaker model (none: no more vectors) before its next block. Safe from any thread.
    static void set_speaker_filter(SpeakerFilter filter);
    static void use_speaker_model(std::shared_ptr<SpeakerModel> model);

    // The component's re-entrant lock: construction, the raising of the running flag,
    // get_is_running and end (and speaker identification's own sections).
    static std::recursive_mutex& lock();

    // Ends the loop, waits for the listening threads (up to a few seconds) and drops the listener,
    // so that the next get() creates a new one. Runs at process exit; tests call it between cases.
    static void shut_down();

    Ask_QELO(const Ask_QELO&) = delete;
    Ask_QELO& operator=(const Ask_QELO&) = delete;

private:
    Ask_QELO();

    void run();
    // One step of the loop; false when the loop must leave (a failure, or woken without a block).
    bool _perform_action();
    // One recogniser step on the oldest block; nullopt when woken without a block.
    std::optional<Value> _get_current_phrase_dict();
    // Hands the speaker model set last to the recogniser when it has not had it yet.
    void _apply_speaker_model();
    // False when speaker identification drops this final result.
    bool _speaker_lets_through(const ValueMap& result) const;
    // The audio library's callback: copies the block into the queue.
    void _callback(const int16_t* samples, std::size_t frames, AudioBlockStatus status);
    // Waits for the oldest block; nullopt when the loop is asked to leave before one comes.
    std::optional<std::vector<int16_t>> _take_block();
    void _set_running(bool running);
    void _join_finished_threads();

    // Blocks from the audio thread to the listening thread.
    std::mutex q_mutex;
    std::condition_variable q_ready;
    std::deque<std::vector<int16_t>> q;

    int _samplerate = 0;
    std::shared_ptr<SpeechModel> model;
    std::unique_ptr<SpeechRecogniser> recogniser;

    mutable std::mutex phrase_mutex;
    std::string _current_phrase;
    bool _final_untaken = false;  // _current_phrase is a final text take_phrase has not returned

    uint64_t speaker_model_applied = 0;  // generation of the speaker model the recogniser has

    std::mutex writer_mutex;
    std::shared_ptr<PhraseWriter> writer;
    bool first = false;

    std::atomic<bool> _is_running{false};
    std::atomic<bool> _shutting_down{false};

    struct ListeningThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex threads_mutex;
    std::vector<ListeningThread> threads;
    bool _thread_starting = false;  // a thread launched that has not yet raised the flag
    std::mutex loop_mutex;          // held by the one loop that works on q and the recogniser
};

}  // namespace vexmoro
