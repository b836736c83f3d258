/*
 * Switches speaker identification through static state on Ask_QELO: a flag, a locked speaker
 * number, a phrase filter and a speaker model. A start installs these, shows the notice and
 * launches a watcher thread. The filter, called on the listener's thread, stores the number of the
 * first voice and signals the watcher, which swaps the overlays. All SpeakerIdentification objects
 * share this state, so a stop on one ends identification for the others too.
 */
#include "gesture_event_handlers/speaker_identification.hpp"

#include <chrono>
#include <condition_variable>
#include <iostream>

#include "platform/platform.hpp"
#include "speech_module/ask_qelo.hpp"
#include "speech_module/speaker_signatures.hpp"
#include "speech_module/vosk_recogniser.hpp"
#include "tools/json_editors/data_file.hpp"
#include "tools/config.hpp"
#include "tools/view.hpp"

namespace vexmoro {

namespace {

// Has to agree with the 10 seconds that kNoticeText promises, so change the two together.
constexpr uint32_t kNoticeMilliseconds = 10000;
// A watcher also looks again this often, for changes made without a notice.
constexpr auto kWatcherRecheck = std::chrono::milliseconds(200);

std::mutex& wake_mutex() {
    static std::mutex m;
    return m;
}

std::condition_variable& wake() {
    static std::condition_variable cv;
    return cv;
}

// Judges each final phrase's speaker vector on the listener's thread: the first voice heard is
// identified among the known speakers (or enrolled) and locked; then only that voice gets through.
Ask_QELO::SpeakerFilter make_filter(double match_distance) {
    // The data folder's table: an enrolled speaker goes to the person's copy.
    auto signatures = std::make_shared<SpeakerSignatures>(std::make_shared<DataFile>(SpeakerSignatures::kTableName));
    // The lambda shares ownership of the table, so the signatures live as long as the filter does.
    return [signatures, match_distance](const std::vector<double>& vector) {
        if (!Ask_QELO::_speaker_identification) return true;
        const int locked = Ask_QELO::_locked_speaker;
        // -1 means nobody is locked yet. The comparison is strict: with a match distance of 0.5, a
        // vector at 0.49 passes and one at exactly 0.5 is dropped.
        if (locked != -1) return signatures->distance(locked, vector) < match_distance;
        int speaker = signatures->identify(vector, match_distance);
        if (speaker < 0) speaker = signatures->enrol(vector);
        Ask_QELO::_locked_speaker = speaker;
        std::cout << "[Speech Module] speaker " << signatures->name(static_cast<std::size_t>(speaker)) << " locked"
                  << std::endl;
        SpeakerIdentification::notify_watchers();
        return true;
    };
}

}  // namespace

const char* const SpeakerIdentification::kNoticeText =
    "\n"
    "        This window closes automatically in 10 seconds, during which video will be paused.\n"
    "        Then when you begin speaking, QELO will wait for silence in your speech or \n"
    "        it will listen for maximum of 22 seconds if there is no silence. \n"
    "        Then it will take your input and generate a speaker signature.\n"
    "                   \n"
    "        For more accurate speaker identification, please speak without pauses for about 10-15 seconds.\n"
    "        ";

std::recursive_mutex& SpeakerIdentification::lock() {
    static std::recursive_mutex m;
    return m;
}

// Callers change the state first and then call this. Taking the mutex keeps the signal from
// falling between a watcher's check and its sleep, where it would be lost until the next recheck.
void SpeakerIdentification::notify_watchers() {
    std::lock_guard<std::mutex> guard(wake_mutex());
    wake().notify_all();
}

SpeakerIdentification::SpeakerIdentification(View* view) : _view(view) {}

// _closing makes this object's watchers leave even when another object keeps the shared flag on.
// The shared state is reset only if this object was running.
SpeakerIdentification::~SpeakerIdentification() {
    _closing = true;
    if (_speaker_id_running) {
        std::lock_guard<std::recursive_mutex> guard(lock());
        Ask_QELO::_speaker_identification = false;
        Ask_QELO::_locked_speaker = -1;
        Ask_QELO::set_speaker_filter(nullptr);
        Ask_QELO::use_speaker_model(nullptr);
    }
    notify_watchers();
    // Comes after the signal, so sleeping watchers wake at once. A watcher uses this object's
    // members, so it must end before they are destroyed.
    _join_finished_watchers(true);
}

// Without all, only threads that have set their flag are joined, so a start does not wait for a
// sleeping watcher. The join must precede the erase: destroying a joinable std::thread ends the
// program.
void SpeakerIdentification::_join_finished_watchers(bool all) {
    std::lock_guard<std::mutex> guard(watchers_mutex_);
    for (auto it = watchers_.begin(); it != watchers_.end();) {
        if (all || it->finished->load()) {
            it->thread.join();
            it = watchers_.erase(it);
        } else {
            ++it;
        }
    }
}

// Called with lock() held. A speaker model that fails to load is only reported: the filter stays
// installed and the start carries on.
void SpeakerIdentification::install_listener_side() {
    const SpeechPaths paths = Ask_QELO::paths();
    const double match_distance = Config::getinstance().get_data("modules/speech/speaker_match_distance").as_float();
    Ask_QELO::set_speaker_filter(make_filter(match_distance));
    try {
        Ask_QELO::use_speaker_model(load_vosk_speaker_model(paths.SPEAKER_MODEL_PATH));
    } catch (const std::exception& e) {
        std::cerr << "[Speech Module] speaker identification cannot tell voices apart: " << e.what() << std::endl;
    }
}

void SpeakerIdentification::start_speaker_identification() {
    if (_view) _view->update_display_element("speaker_identification_element", {{"speaker_identification", true}});
    {
        std::lock_guard<std::recursive_mutex> guard(lock());
        Ask_QELO::_speaker_identification = true;
        install_listener_side();
    }
    // Shown with the lock released, so the notice does not hold up a stop from another thread.
    platform::message_boxes().timed_message_box(kNoticeText, "Speaker Identification Process", platform::MB_OK,
                                                kNoticeMilliseconds);
    _join_finished_watchers(false);
    std::lock_guard<std::recursive_mutex> guard(lock());
    _speaker_id_running = true;
    // Allocated apart from the Watcher, so the flag keeps its address when the vector moves its
    // elements.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> watchers_guard(watchers_mutex_);
    watchers_.push_back({std::thread([this, finished] {
                             update_speaker_lock();
                             finished->store(true);
                         }),
                         finished});
}

void SpeakerIdentification::update_speaker_lock() {
    std::unique_lock<std::mutex> guard(wake_mutex());
    for (;;) {
        if (_closing || !Ask_QELO::_speaker_identification) return;
        if (Ask_QELO::_locked_speaker != -1) break;
        wake().wait_for(guard, kWatcherRecheck);
    }
    // Released before drawing, so notify_watchers on the listener's thread need not wait for the
    // view.
    guard.unlock();
    if (!_view) return;
    // The view's elements take updates from any thread between two drawings.
    _view->update_display_element("speaker_identification_element", {{"speaker_identification", false}});
    _view->update_display_element("speaker_locked_element", {{"speaker_locked", true}});
}

void SpeakerIdentification::stop_speaker_identification() {
    std::lock_guard<std::recursive_mutex> guard(lock());
    Ask_QELO::_speaker_identification = false;
    _speaker_id_running = false;
    // Without this reset the next start would treat the old speaker as locked, and its watcher
    // would show the lock at once.
    Ask_QELO::_locked_speaker = -1;
    Ask_QELO::set_speaker_filter(nullptr);
    Ask_QELO::use_speaker_model(nullptr);
    notify_watchers();
    if (!_view) return;
    _view->update_display_element("speaker_identification_element", {{"speaker_identification", false}});
    _view->update_display_element("speaker_locked_element", {{"speaker_locked", false}});
}

ActionTable speaker_identification_actions(const std::shared_ptr<SpeakerIdentification>& identification) {
    return {
        {"start_speaker_identification", bind_action(identification, "start_speaker_identification",
                                                     &SpeakerIdentification::start_speaker_identification)},
        {"stop_speaker_identification", bind_action(identification, "stop_speaker_identification",
                                                    &SpeakerIdentification::stop_speaker_identification)},
    };
}

}  // namespace vexmoro
