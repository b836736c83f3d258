#pragma once
// The phrase latch of the customized gesture events: which phrase was heard last and whether it is
// still open. One per process, shared by every customized gesture event; the speech event of a
// custom gesture's phrase sets it through the handler "CustomizeGestureNotification" (no handler
// object: its one function is this latch's notify). All on the frame loop's thread.
#include <string>

#include "core/trying_out.hpp"
#include "gesture_event_handlers/handler_dispatcher.hpp"
#include "tools/json_editors/events_file.hpp"

namespace vexmoro {

struct CustomizeGestureNotification {
    static bool& audio_detected();
    static std::string& detected_phrase();
    // Records the phrase and prints "detected <phrase>".
    static void notify_audio_flag(const std::string& phrase);
    // Closes the latch (a time-out).
    static void clear();
};

// A recorded gesture is tried out until the person ends it: each recognition shows the notice "OK"
// (above every window, the program running on: its actions, the steered pointer, Esc and signals
// keep working; a mode change keeps it, the stop takes it away). The notice's button "OK" closes
// it; "Stop trying out" closes it and ends the trying out of that gesture: no notice comes for it
// again, and its events entries keep "test_mode" 0 for the next runs. One notice at a time, for
// the gesture recognised last. The answer comes on the notice's own thread and only notes the end;
// the frame loop stores it, through the owner of the events file.
class TryingOutNotice {
public:
    static constexpr const char* kCaption = "Customize gesture calibration";
    static constexpr const char* kText = "OK";
    static constexpr const char* kStopButton = "Stop trying out";

    // Shows the notice for the gesture recognised, unless its trying out was ended; the answer
    // "Stop trying out" ends it in `trying_out`, which must outlive the notice.
    static void recognised(TryingOut& trying_out, const std::string& gesture_name);
    // Stores the ends noted since in `events` ("test_mode" 0 in every events entry of each
    // gesture), saying so on the console. On the frame loop's thread.
    static void store_ends(TryingOut& trying_out, EventsFile& events);
};

// The dispatcher's action for "notify_audio_flag"; any other function name fails.
HandlerAction customize_gesture_notification_action(HandlerObjects& objects, const std::string& function_name);

}  // namespace vexmoro
