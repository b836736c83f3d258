/*
 * Turns microphone audio into recognised text on a background thread and hands that text to the
 * rest of the program. The audio callback queues copied blocks; the listening loop takes them in
 * order, feeds the recogniser, keeps the partial or final phrase for the frame loop and passes
 * final phrases to a connected writer. get() must have created the listener before start() can
 * launch a loop, which leaves after end() or shut_down(). The paths, the instance pointer and the
 * speaker filter and model are process-wide, while the queue, phrase, writer and thread list each
 * have their own mutex in the listener.
 */
#include "speech_module/ask_qelo.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "common/errors.hpp"
#include "common/json.hpp"
#include "common/paths.hpp"
#include "platform/platform.hpp"
#include "platform/process_end.hpp"
#include "speech_module/speaker_signatures.hpp"
#include "speech_module/speech_phrases.hpp"
#include "tools/config.hpp"
#include "tools/json_editors/data_file.hpp"

namespace vexmoro {

namespace {

// Shared by all listening threads together, not granted to each: two stuck threads delay the exit
// by about 3 seconds, not 6.
constexpr auto kExitWait = std::chrono::seconds(3);

std::mutex& paths_mutex() {
    static std::mutex m;
    return m;
}

std::optional<SpeechPaths>& stored_paths() {
    static std::optional<SpeechPaths> paths;
    return paths;
}

std::string speech_models() { return join_path(join_path(data_path(), "ml_models"), "speech"); }

// A model folder named by a setting; a setting that is no name (a number, a list) is refused
// naming the file and the setting, not looked for as a folder.
std::string model_folder(const char* setting) {
    return join_path(speech_models(), Config::getinstance().get_data(setting).as_text());
}

SpeechPaths compute_paths() {
    SpeechPaths p;
    p.DATA_PATH = data_path();
    p.SPEECH_PATH = model_folder("modules/speech/language");
    p.SPEAKER_MODEL_PATH = model_folder("modules/speech/speaker_id");
    // The table read first: the person's copy (read merged with the shipped table), else the shipped one.
    p.SPEAKER_DATA_PATH = DataFile(SpeakerSignatures::kTableName).source();
    return p;
}

// The one listener. Deliberately never destroyed while its threads may still run: shut_down drops
// it only once they have ended.
std::atomic<Ask_QELO*>& instance_slot() {
    static std::atomic<Ask_QELO*> instance{nullptr};
    return instance;
}

void shut_down_at_exit() { Ask_QELO::shut_down(); }

// Speaker identification's filter and model, one of each for the process.
struct SpeakerSide {
    std::mutex mutex;
    Ask_QELO::SpeakerFilter filter;
    std::shared_ptr<SpeakerModel> model;
    // Grows by one with each use_speaker_model call, also for a null model, so a listener can tell
    // a new setting from the one it has already applied.
    uint64_t generation = 0;
};

SpeakerSide& speaker_side() {
    static SpeakerSide side;
    return side;
}

}  // namespace

std::atomic<bool> Ask_QELO::_speaker_identification{false};
std::atomic<bool> Ask_QELO::_pause{false};
std::atomic<bool> Ask_QELO::_speaker_verified{false};
std::atomic<bool> Ask_QELO::_speaker_written{false};
std::atomic<bool> Ask_QELO::_speaker_asked{false};
std::atomic<int> Ask_QELO::_locked_speaker{-1};

void check_path(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw FileNotFoundError("[Speech Module] " + path + " not found");
}

void Ask_QELO::set_speaker_filter(SpeakerFilter filter) {
    std::lock_guard<std::mutex> guard(speaker_side().mutex);
    speaker_side().filter = std::move(filter);
}

void Ask_QELO::use_speaker_model(std::shared_ptr<SpeakerModel> model) {
    std::lock_guard<std::mutex> guard(speaker_side().mutex);
    speaker_side().model = std::move(model);
    ++speaker_side().generation;
}

void Ask_QELO::_apply_speaker_model() {
    std::shared_ptr<SpeakerModel> model;
    {
        std::lock_guard<std::mutex> guard(speaker_side().mutex);
        if (speaker_side().generation == speaker_model_applied) return;
        // Recorded before the recogniser answers, so a refused model is reported once and not
        // again at every block. Two models set between blocks take the generation from 0 to 2, and
        // just the second is handed over.
        speaker_model_applied = speaker_side().generation;
        model = speaker_side().model;
    }
    if (!recogniser->set_speaker_model(model) && model) {
        std::cerr << "[Speech Module] this recogniser reports no speaker: speaker identification needs a Vosk model"
                  << std::endl;
    }
}

// Drops a phrase only on the filter's word: a result without a speaker vector, a vector with an
// entry that is no number, or no filter at all lets the phrase through.
bool Ask_QELO::_speaker_lets_through(const ValueMap& result) const {
    const Value* spk = result.find("spk");
    if (!spk || !spk->is_sequence()) return true;
    SpeakerFilter filter;
    {
        std::lock_guard<std::mutex> guard(speaker_side().mutex);
        filter = speaker_side().filter;
    }
    if (!filter) return true;
    std::vector<double> vector;
    for (const auto& v : spk->as_list()) {
        if (!v.is_number()) return true;
        vector.push_back(v.as_float());
    }
    return filter(vector);
}

std::recursive_mutex& Ask_QELO::lock() {
    static std::recursive_mutex m;
    return m;
}

void Ask_QELO::set_up_component() {
    // Computed and checked before anything is stored: when a check throws, the paths of the
    // previous set-up stay in force.
    SpeechPaths p = compute_paths();
    // The speaker files matter only to a system that listens.
    if (Config::getinstance().get_data("modules/speech/enabled").truthy()) {
        check_path(p.SPEAKER_MODEL_PATH);
        check_path(p.SPEAKER_DATA_PATH);
    }
    std::lock_guard<std::mutex> guard(paths_mutex());
    stored_paths() = std::move(p);
}

SpeechPaths Ask_QELO::paths() {
    std::lock_guard<std::mutex> guard(paths_mutex());
    if (!stored_paths()) stored_paths() = compute_paths();
    return *stored_paths();
}

// ---- Construction --------------------------------------------------------------------------------

Ask_QELO& Ask_QELO::get() {
    // Held across the whole construction, so two threads calling at once cannot both create a
    // listener; the second waits and gets the first one's.
    std::lock_guard<std::recursive_mutex> guard(lock());
    if (!instance_slot().load()) {
        // A failing construction throws before the slot is set, so the next call tries again.
        instance_slot() = new Ask_QELO();
        static std::once_flag registered;
        std::call_once(registered, [] { platform::at_process_end(platform::EndStep::listener, shut_down_at_exit); });
    }
    return *instance_slot().load();
}

Ask_QELO* Ask_QELO::existing() { return instance_slot().load(); }

Ask_QELO::Ask_QELO() {
    // Asked first, so a missing input device throws before the model is loaded. The recogniser is
    // made for this rate and run() opens the stream with it, so the two must stay the same.
    _samplerate = static_cast<int>(audio_input()->default_sample_rate());
    Config& config = Config::getinstance();
    SpeechModelRequest request;
    request.vosk_folder = paths().SPEECH_PATH;
    request.pocketsphinx_folder = model_folder("modules/speech/pocketsphinx_model");
    request.rejection = config.get_data("modules/speech/pocketsphinx_rejection").as_float();
    request.phrases = configured_phrases();
    model = speech_model_loader()(request);
    recogniser = model->make_recogniser(_samplerate);
}

// ---- Thread control ------------------------------------------------------------------------------

void Ask_QELO::start() {
    std::lock_guard<std::mutex> guard(threads_mutex);
    _join_finished_threads();
    if (_thread_starting) return;
    _thread_starting = true;
    // Owned jointly by the thread and its entry in threads: a detached thread still sets it after
    // shut_down has dropped the entry.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    threads.push_back({std::thread([this, finished] {
                           run();
                           finished->store(true);
                       }),
                       finished});
}

// The finished flag is set after run() has returned, so join() waits a moment at most, and holding
// threads_mutex meanwhile cannot block a loop that needs it.
void Ask_QELO::_join_finished_threads() {
    for (auto it = threads.begin(); it != threads.end();) {
        if (it->finished->load()) {
            it->thread.join();
            it = threads.erase(it);
        } else {
            ++it;
        }
    }
}

void Ask_QELO::end() { _set_running(false); }

bool Ask_QELO::get_is_running() const {
    std::lock_guard<std::recursive_mutex> guard(lock());
    return _is_running.load();
}

void Ask_QELO::_set_running(bool running) {
    {
        std::lock_guard<std::recursive_mutex> guard(lock());
        _is_running = running;
    }
    // A loop waiting for a block learns of the change at once.
    std::lock_guard<std::mutex> q_guard(q_mutex);
    // Notifying under q_mutex closes a gap: _take_block checks the flags with that mutex held, so
    // it either sees the new value or is already waiting and gets woken.
    q_ready.notify_all();
}

void Ask_QELO::shut_down() {
    Ask_QELO* listener = instance_slot().load();
    if (!listener) return;
    // Raised before _set_running wakes the loop, so the woken loop sees it, and a thread that has
    // not yet raised its flag in run() turns back.
    listener->_shutting_down = true;
    listener->_set_running(false);
    std::vector<ListeningThread> threads;
    {
        std::lock_guard<std::mutex> guard(listener->threads_mutex);
        // Moved out so the wait below runs without threads_mutex, which a thread just launched
        // needs in run() before it can finish.
        threads.swap(listener->threads);
    }
    const auto deadline = std::chrono::steady_clock::now() + kExitWait;
    for (auto& t : threads) {
        while (!t.finished->load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    bool all_ended = true;
    for (auto& t : threads) {
        if (t.finished->load()) {
            t.thread.join();
        } else {
            // A loop held up by a message box or a writer: the process may end all the same.
            t.thread.detach();
            all_ended = false;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> guard(lock());
        instance_slot() = nullptr;
    }
    // A detached thread still uses the listener's members, so the object is then left allocated.
    if (all_ended) delete listener;
}

// ---- Writer --------------------------------------------------------------------------------------

void Ask_QELO::connect_to_writer(std::shared_ptr<PhraseWriter> new_writer) {
    std::lock_guard<std::mutex> guard(writer_mutex);
    // Worked out before the assignment below: replacing one writer with another gives false, so
    // the new one misses no phrase.
    first = writer == nullptr;
    writer = std::move(new_writer);
}

void Ask_QELO::disconnect_from_writer() {
    std::lock_guard<std::mutex> guard(writer_mutex);
    writer.reset();
    first = false;
}

std::string Ask_QELO::current_phrase() const {
    std::lock_guard<std::mutex> guard(phrase_mutex);
    return _current_phrase;
}

std::string Ask_QELO::take_phrase() {
    std::lock_guard<std::mutex> guard(phrase_mutex);
    _final_untaken = false;
    return _current_phrase;
}

// ---- The listening thread ------------------------------------------------------------------------

void Ask_QELO::run() {
    // Declared first and so released last, after the stream is gone: a waiting thread cannot touch
    // the queue or the recogniser until this loop has left entirely.
    std::unique_lock<std::mutex> one_loop(loop_mutex);
    {
        std::lock_guard<std::mutex> threads_guard(threads_mutex);
        _thread_starting = false;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(lock());
        // Checked under the lock that _set_running also takes: either this thread sees the
        // shutdown, or shut_down clears the raised flag afterwards.
        if (_shutting_down) return;
        _is_running = true;
    }
    std::unique_ptr<AudioStream> stream;
    try {
        stream = audio_input()->open_default_input(
            _samplerate, kBlockFrames,
            [this](const int16_t* samples, std::size_t frames, AudioBlockStatus status) {
                _callback(samples, frames, status);
            });
    } catch (const std::exception& e) {
        std::cerr << "[Speech Module] the microphone could not be opened, so voice commands are off: " << e.what()
                  << std::endl;
        _set_running(false);
        return;
    }
    bool failed = false;
    while (_is_running.load() && !_shutting_down.load()) {
        if (!_perform_action()) {
            // Leaving without a block after end() is an ordinary stop; it counts as a failure just
            // when nobody asked the loop to leave.
            failed = _is_running.load() && !_shutting_down.load();
            break;
        }
    }
    // The callback uses this listener, so the stream must go before the thread counts as finished
    // and shut_down may delete the object.
    stream.reset();
    // A loop that failed no longer listens, so it does not claim to.
    if (failed) _set_running(false);
}

void Ask_QELO::_callback(const int16_t* samples, std::size_t frames, AudioBlockStatus status) {
    if (status.any()) std::cerr << "[Speech Module] " << status.describe() << std::endl;
    std::vector<int16_t> block(samples, samples + frames);
    std::lock_guard<std::mutex> guard(q_mutex);
    q.push_back(std::move(block));
    q_ready.notify_one();
}

std::optional<std::vector<int16_t>> Ask_QELO::_take_block() {
    std::unique_lock<std::mutex> guard(q_mutex);
    q_ready.wait(guard, [this] { return !q.empty() || !_is_running.load() || _shutting_down.load(); });
    if (q.empty()) return std::nullopt;
    std::vector<int16_t> block = std::move(q.front());
    q.pop_front();
    return block;
}

std::optional<Value> Ask_QELO::_get_current_phrase_dict() {
    std::optional<std::vector<int16_t>> block = _take_block();
    if (!block) return std::nullopt;
    _apply_speaker_model();
    // True closes the utterance, and result() gives its final text; false leaves it open, with the
    // guess so far. At 16000 Hz the 8000 frames of a block bring such an answer every half second.
    const bool ended = recogniser->accept_waveform(block->data(), block->size());
    return parse_json(ended ? recogniser->result() : recogniser->partial_result());
}

bool Ask_QELO::_perform_action() {
    std::optional<Value> result;
    try {
        result = _get_current_phrase_dict();
    } catch (const std::exception& e) {
        std::cerr << "[Speech Module] recognition failed: " << e.what() << std::endl;
        platform::message_boxes().message_box("There was a problem with QELO.\nPlease restart Vexmoro app.", "Error",
                                              platform::MB_OK | platform::MB_SETFOREGROUND | platform::MB_TOPMOST);
        return false;
    }
    if (!result) return false;
    if (!result->is_map() || result->as_map().empty()) return true;
    const ValueMap& map = result->as_map();
    const Value* text = map.find("text");
    const Value* phrase = text ? text : map.find("partial");
    if (!phrase) return true;
    // A final phrase of a voice that speaker identification does not let through is not heard.
    if (text && !_speaker_lets_through(map)) return true;
    const std::string new_phrase = phrase->is_text() ? phrase->as_text() : phrase->str();
    {
        std::lock_guard<std::mutex> guard(phrase_mutex);
        // With a final "open menu" untaken, a following partial "" is skipped; after take_phrase
        // the next partial replaces it. A second final overwrites the first even if that was never
        // taken.
        if (text || !_final_untaken) _current_phrase = new_phrase;
        if (text) _final_untaken = true;
    }
    if (!text) return true;

    std::shared_ptr<PhraseWriter> receiver;
    {
        std::lock_guard<std::mutex> guard(writer_mutex);
        // The copy keeps the writer alive through type_write below, even if disconnect_from_writer
        // runs meanwhile, and lets that call happen without writer_mutex.
        receiver = writer;
        if (receiver && first) {
            first = false;
            return true;
        }
    }
    if (!receiver) return true;
    try {
        receiver->type_write(new_phrase);
    } catch (const std::exception& e) {
        std::cerr << "[Speech Module] the writer failed: " << e.what() << std::endl;
        return false;
    }
    return true;
}

}  // namespace vexmoro
