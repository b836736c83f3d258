#include "gesture_event_handlers/customize_gesture_notification.hpp"

#include <iostream>

#include "gesture_event_handlers/handler_action_tables.hpp"

namespace vexmoro {

bool& CustomizeGestureNotification::audio_detected() {
    static bool detected = false;
    return detected;
}

std::string& CustomizeGestureNotification::detected_phrase() {
    static std::string phrase;
    return phrase;
}

void CustomizeGestureNotification::notify_audio_flag(const std::string& phrase) {
    audio_detected() = true;
    detected_phrase() = phrase;
    std::cout << "detected " << phrase << std::endl;
}

void CustomizeGestureNotification::clear() {
    audio_detected() = false;
    detected_phrase().clear();
}

HandlerAction customize_gesture_notification_action(HandlerObjects&, const std::string& function_name) {
    const ActionTable table = {
        {"notify_audio_flag", bind_callable<std::string>("notify_audio_flag", [](const std::string& phrase) {
             CustomizeGestureNotification::notify_audio_flag(phrase);
         })},
    };
    return find_action(table, function_name, "CustomizedGestureEvent");
}

}  // namespace vexmoro
