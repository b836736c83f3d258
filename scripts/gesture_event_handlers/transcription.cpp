#include "gesture_event_handlers/transcription.hpp"

#include <iostream>

#include "gesture_event_handlers/correction_mode.hpp"
#include "gesture_event_handlers/keyboard.hpp"
#include "speech_module/ask_qelo.hpp"
#include "tools/config.hpp"
#include "tools/view.hpp"

namespace vexmoro {

namespace {

// The process-wide listener, made on first use; nullptr when it cannot be made, with what that
// means for voice typing, the reason and what the person can do about it on the console.
Ask_QELO* listener(const char* what_follows, const char* remedy) {
    try {
        return &Ask_QELO::get();
    } catch (const std::exception& e) {
        std::cerr << "[Speech Module] " << what_follows << ": the voice listener could not be created (" << e.what()
                  << "); " << remedy << std::endl;
        return nullptr;
    }
}

}  // namespace

Transcriber::Transcriber(View* view)
    : _view(view), _enabled(Config::getinstance().get_data("modules/speech/enabled").truthy()) {
    // Loading the recogniser takes a moment: better now than at the first start.
    listener("Voice typing is off", "mend that and start Vexmoro again to have it");
}

void Transcriber::start_transcribe() {
    if (!_enabled) return;
    Ask_QELO* qelo = listener("Voice typing does not start", "mend that and start it again");
    if (!qelo) return;
    CorrectionMode::_transcription_on = true;
    _transcriber_running = true;
    if (!qelo->get_is_running()) qelo->start();
    qelo->connect_to_writer(std::make_shared<Keyboard>());
    std::cout << "Transcriber sent Keyboard to QELO" << std::endl;
    if (!_view) return;
    _view->update_display_element("transcribe_element", {{"transcribing", true}});
    const bool correcting = CorrectionMode::_correction_mode_running.load();
    _view->update_display_element("correction_element",
                                  {{"correction_mode", correcting}, {"transcriber_required", false}});
}

void Transcriber::stop_transcribe() {
    Ask_QELO* qelo = Ask_QELO::existing();
    const bool listening = qelo && qelo->get_is_running();
    // Voice typing that is on is always stopped, also when the listener has ended meanwhile:
    // otherwise its writer would type again as soon as the listener restarts.
    if (!listening && !_transcriber_running) return;
    if (qelo) qelo->disconnect_from_writer();
    _transcriber_running = false;
    CorrectionMode::_transcription_on = false;
    if (!_view) return;
    _view->update_display_element("transcribe_element", {{"transcribing", false}});
    _view->update_display_element("correction_element", {{"correction_mode", false}, {"transcriber_required", false}});
}

ActionTable transcriber_actions(const std::shared_ptr<Transcriber>& transcriber) {
    return {
        {"start_transcribe", bind_action(transcriber, "start_transcribe", &Transcriber::start_transcribe)},
        {"stop_transcribe", bind_action(transcriber, "stop_transcribe", &Transcriber::stop_transcribe)},
    };
}

}  // namespace vexmoro
