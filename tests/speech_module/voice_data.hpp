#pragma once
// Data-folder pieces of the tests that speak to the program.
#include <string>
#include <vector>

#include "support/data_root.hpp"

namespace vexmoro::testing {

// Makes "voice", a mode of the given speech events only, the current mode: its frames need no
// camera or face finding, so a busy machine still runs enough of them while a phrase is heard.
inline void start_in_voice_mode(ScopedDataRoot& root, const std::vector<std::string>& events, const std::string& next) {
    ValueList names;
    for (const auto& event : events) names.push_back(Value(event));
    root.set("mode_controller.json", "modes/voice", Value::list(std::move(names)));
    root.set("mode_controller.json", "iteration_order/voice", Value(next));
    root.set("mode_controller.json", "mode_labels/voice", Value("Voice commands only"));
    root.set("mode_controller.json", "current_mode", Value("voice"));
}

// Without a Vosk model only the phrases of the data folder can be dictated: one speech event per
// phrase makes it one.
inline void add_dictation_phrases(ScopedDataRoot& root, const std::vector<std::string>& phrases) {
    for (const auto& phrase : phrases) {
        root.set("events.json", "dictation " + phrase,
                 Value::map({{"type", Value("SpeechEvent")},
                             {"args", Value::map({{"phrase", Value(phrase)}})},
                             {"triggers", Value::map({{phrase, Value::list({Value("Keyboard"), Value("enter")})}})},
                             {"bodypart_names_to_type", Value::map({{"speech", Value("speech")}})}}));
    }
}

}  // namespace vexmoro::testing
