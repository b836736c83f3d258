#include "gesture_event_handlers/customize_gesture_notification.hpp"

#include <iostream>
#include <mutex>
#include <set>

#include "gesture_event_handlers/handler_action_tables.hpp"
#include "platform/platform.hpp"
#include "tools/json_editors/event_editor.hpp"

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

namespace {

// The gestures whose trying out the person ended in this run.
struct TryingOutState {
    std::mutex mutex;
    std::set<std::string> ended;
};

TryingOutState& trying_out() {
    static TryingOutState state;
    return state;
}

// Sets "test_mode" to 0 in every events entry of the gesture, in the events file as it is now.
void store_ended(const std::string& gesture_name) {
    EventEditor events;
    for (const auto& [name, entry] : events.get_all_data().as_map()) {
        (void)name;
        if (!entry.is_map() || !entry.as_map().contains("args") || !entry.as_map().contains("type")) continue;
        const Value& type = entry.as_map().at("type");
        Value args = entry.as_map().at("args");
        if (!(type.is_text() && type.as_text() == "CustomizedGestureEvent") || !args.is_map()) continue;
        const ValueMap& a = args.as_map();
        if (a.contains("gesture_name") && a.at("gesture_name") == Value(gesture_name) && a.contains("test_mode"))
            args.as_map().set("test_mode", Value(int64_t{0}));
    }
    events.save_if_modified();
}

// The answer to the notice, on the notice's own thread.
void answered(const std::string& gesture_name, std::size_t button) {
    if (button != 1) return;
    {
        TryingOutState& state = trying_out();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.ended.insert(gesture_name);
    }
    try {
        store_ended(gesture_name);
        std::cout << "The gesture '" << gesture_name << "' is no longer tried out: its recognitions show no notice"
                  << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "The gesture '" << gesture_name
                  << "' is no longer tried out in this run, but that could not be stored: " << e.what() << std::endl;
    }
}

}  // namespace

void TryingOutNotice::recognised(const std::string& gesture_name) {
    TryingOutState& state = trying_out();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.ended.count(gesture_name)) return;
    }
    platform::notices().show({kCaption, kText, {"OK", kStopButton}},
                             [gesture_name](std::size_t button) { answered(gesture_name, button); });
}

bool TryingOutNotice::ended(const std::string& gesture_name) {
    TryingOutState& state = trying_out();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.ended.count(gesture_name) != 0;
}

void TryingOutNotice::reset() {
    TryingOutState& state = trying_out();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.ended.clear();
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
