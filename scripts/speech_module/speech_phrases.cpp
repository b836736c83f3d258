/*
 * Collects the phrases to recognise by running two readers, gestures first and then events, over
 * one shared list. add_phrase keeps that list free of duplicates and in order of first appearance.
 */
#include "speech_module/speech_phrases.hpp"

#include <algorithm>
#include <iostream>

#include "tools/json_editors/event_editor.hpp"
#include "tools/json_editors/gesture_editor.hpp"

namespace vexmoro {

namespace {

void add_phrase(std::vector<std::string>& phrases, const std::string& phrase) {
    if (std::find(phrases.begin(), phrases.end(), phrase) == phrases.end()) phrases.push_back(phrase);
}

void add_gesture_phrases(std::vector<std::string>& phrases) {
    GestureEditor gestures(false);
    const Value document = gestures.get_all_data();
    const Value* speech = document.is_map() ? document.as_map().find("speech") : nullptr;
    if (!speech || !speech->is_map()) return;
    for (const auto& [name, primitives] : speech->as_map()) {
        add_phrase(phrases, name);
        if (!primitives.is_map()) continue;
        // The primitive's name is added whatever its state, so one required to be false is listed
        // too.
        for (const auto& [primitive, state] : primitives.as_map()) add_phrase(phrases, primitive);
    }
}

void add_event_phrases(std::vector<std::string>& phrases) {
    EventEditor events;
    const Value document = events.get_all_data();
    if (!document.is_map()) return;
    for (const auto& [name, entry] : document.as_map()) {
        // Each level is checked before it is entered, so an event without args, or whose phrase is
        // not text, is skipped.
        const Value* args = entry.is_map() ? entry.as_map().find("args") : nullptr;
        const Value* phrase = args && args->is_map() ? args->as_map().find("phrase") : nullptr;
        if (phrase && phrase->is_text()) add_phrase(phrases, phrase->as_text());
    }
}

}  // namespace

std::vector<std::string> configured_phrases() {
    std::vector<std::string> phrases;
    for (auto add : {add_gesture_phrases, add_event_phrases}) {
        // Caught per reader, so a failure in the gestures still lets the events be read; phrases
        // added before it stay.
        try {
            add(phrases);
        } catch (const std::exception& e) {
            std::cerr << "[Speech Module] voice commands not read: " << e.what() << std::endl;
        }
    }
    return phrases;
}

}  // namespace vexmoro
