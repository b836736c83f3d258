#pragma once
// Voice typing on and off (handler name "Transcriber"). While it is on, a keyboard connected to the
// process-wide voice listener types every final phrase the listener recognises into the program
// that has the focus. The state shows in the overlays "transcribe_element" and "correction_element".
#include <memory>

#include "gesture_event_handlers/handler_action_tables.hpp"

namespace vexmoro {

class View;

class Transcriber {
public:
    // Reads "modules/speech/enabled" and creates the voice listener. A listener that cannot be
    // created (no microphone, no model) is reported on the console; starting tries again.
    explicit Transcriber(View* view);

    // With speech enabled: transcription on (also for correction mode), the listener started when
    // it is not running, a new keyboard connected as its writer, the overlays updated.
    void start_transcribe();
    // Transcription off: the writer disconnected, the overlays cleared. Works whether or not the
    // listener still runs (a mode without voice ends it).
    void stop_transcribe();
    bool get_is_running() const { return _transcriber_running; }

private:
    View* _view;
    bool _enabled;
    bool _transcriber_running = false;
};

// Function name -> action, for the handler name "Transcriber".
ActionTable transcriber_actions(const std::shared_ptr<Transcriber>& transcriber);

}  // namespace vexmoro
