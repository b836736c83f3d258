#pragma once
// Speaker identification on and off (handler name "SpeakerIdentification"). Starting shows a notice
// for ten seconds, then listens for the speaker: the first utterance with a speaker vector (Vosk's
// speaker model, through the voice listener) is matched against the known speakers of
// "speaker_data.csv", or enrolled as a new one, and that speaker is locked: final phrases of other
// voices are dropped until identification stops. A watcher thread swaps the overlay
// "speaker_identification_element" for "speaker_locked_element" once a speaker is locked.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gesture_event_handlers/handler_action_tables.hpp"

namespace vexmoro {

class View;

class SpeakerIdentification {
public:
    explicit SpeakerIdentification(View* view);
    // Ends this object's watchers and, when it was on, identification with them: the system's stop
    // leaves no thread behind.
    ~SpeakerIdentification();
    SpeakerIdentification(const SpeakerIdentification&) = delete;
    SpeakerIdentification& operator=(const SpeakerIdentification&) = delete;

    void start_speaker_identification();
    void stop_speaker_identification();
    // The watcher: waits (sleeping, woken by changes) until identification ends or a speaker is
    // locked, and then shows the lock.
    void update_speaker_lock();
    bool get_is_running() const { return _speaker_id_running; }

    // The component's re-entrant lock, shared by every object: the start's two guarded steps and
    // the whole stop.
    static std::recursive_mutex& lock();
    // Wakes the watchers: the switch or the locked speaker changed.
    static void notify_watchers();

    // The text of the notice a start shows.
    static const char* const kNoticeText;

private:
    void install_listener_side();
    void _join_finished_watchers(bool all);

    View* _view;
    std::atomic<bool> _speaker_id_running{false};
    std::atomic<bool> _closing{false};
    struct Watcher {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex watchers_mutex_;
    std::vector<Watcher> watchers_;
};

// Function name -> action, for the handler name "SpeakerIdentification".
ActionTable speaker_identification_actions(const std::shared_ptr<SpeakerIdentification>& identification);

}  // namespace vexmoro
