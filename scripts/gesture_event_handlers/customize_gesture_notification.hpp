#pragma once
// The phrase latch of the customized gesture events: which phrase was heard last and whether it is
// still open. One per process, shared by every customized gesture event; the speech event of a
// custom gesture's phrase sets it through the handler "CustomizeGestureNotification" (no handler
// object: its one function is this latch's notify). All on the frame loop's thread.
#include <string>

#include "gesture_event_handlers/handler_dispatcher.hpp"

namespace vexmoro {

struct CustomizeGestureNotification {
    static bool& audio_detected();
    static std::string& detected_phrase();
    // Records the phrase and prints "detected <phrase>".
    static void notify_audio_flag(const std::string& phrase);
    // Closes the latch (a time-out).
    static void clear();
};

// The dispatcher's action for "notify_audio_flag"; any other function name fails.
HandlerAction customize_gesture_notification_action(HandlerObjects& objects, const std::string& function_name);

}  // namespace vexmoro
