/*
 * Keeps the last phrase reported by audio, and lets the user end the trying out of a gesture from
 * a notice. The phrase and its flag are shared by the whole process and stay set until clear.
 * Ending a trial takes two steps: the notice's button ends it in the TryingOut object, and
 * store_ends later writes the change to the events file.
 */
#include "gesture_event_handlers/customize_gesture_notification.hpp"

#include <iostream>

#include "gesture_event_handlers/handler_action_tables.hpp"
#include "platform/platform.hpp"
#include "tools/json_editors/event_editor.hpp"

namespace vexmoro {

// A local static is created on first use, and the returned reference lets callers write the flag
// as well as read it.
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

namespace {

// Sets "test_mode" to 0 in every events entry of the gesture.
void end_trying_out_in(EventEditor& events, const std::string& gesture_name) {
    for (const auto& [name, entry] : events.get_all_data().as_map()) {
        (void)name;
        // Both keys are confirmed here because the lookups below rely on them.
        if (!entry.is_map() || !entry.as_map().contains("args") || !entry.as_map().contains("type")) continue;
        const Value& type = entry.as_map().at("type");
        Value args = entry.as_map().at("args");
        if (!(type.is_text() && type.as_text() == "CustomizedGestureEvent") || !args.is_map()) continue;
        const ValueMap& a = args.as_map();
        // An entry without "test_mode" is left as it is; the key is not added.
        if (a.contains("gesture_name") && a.at("gesture_name") == Value(gesture_name) && a.contains("test_mode"))
            args.as_map().set("test_mode", Value(int64_t{0}));
    }
}

}  // namespace

void TryingOutNotice::recognised(TryingOut& trying_out, const std::string& gesture_name) {
    if (trying_out.ended(gesture_name)) return;
    // Buttons count from 0 in list order, so 1 is the stop button and OK changes nothing. The
    // callback holds trying_out by reference, so that object must outlive the notice, while the
    // name is copied.
    platform::notices().show({kCaption, kText, {"OK", kStopButton}}, [&trying_out, gesture_name](std::size_t button) {
        if (button == 1) trying_out.end(gesture_name);
    });
}

void TryingOutNotice::store_ends(TryingOut& trying_out, EventsFile& events) {
    for (const std::string& gesture_name : trying_out.take_ends_to_store()) {
        // Caught for each gesture, so one failed write does not keep the remaining ends from being
        // stored. The failed one is not put back here.
        try {
            events.store([gesture_name](EventEditor& editor) { end_trying_out_in(editor, gesture_name); });
            std::cout << "The gesture '" << gesture_name << "' is no longer tried out: its recognitions show no notice"
                      << std::endl;
        } catch (const std::exception& e) {
            std::cerr << "The gesture '" << gesture_name
                      << "' is no longer tried out in this run, but that could not be stored: " << e.what()
                      << std::endl;
        }
    }
}

// The handler objects go unused, since the action works on static state alone.
HandlerAction customize_gesture_notification_action(HandlerObjects&, const std::string& function_name) {
    const ActionTable table = {
        {"notify_audio_flag", bind_callable<std::string>("notify_audio_flag", [](const std::string& phrase) {
             CustomizeGestureNotification::notify_audio_flag(phrase);
         })},
    };
    return find_action(table, function_name, "CustomizedGestureEvent");
}

}  // namespace vexmoro
