/*
 * Lists the switched-on entries of the configuration and fills in settings it lacks from a text
 * compiled into the program. Both queries hand a callback to one walk, visit_activated, so they
 * agree on which entries count and in what order. The walk reads the document anew at each call,
 * so a changed body mode takes effect at the next query.
 */
#include "tools/json_editors/config_editor.hpp"

#include "common/json.hpp"

namespace vexmoro {

// The shipped data/config.json, built into the program (tools/shipped_settings.cmake).
extern const char* const kShippedConfigText;

ConfigEditor::ConfigEditor() : JSONEditor("config.json") {
    set_text_members({"general/view/window_name", "modules/body/mode", "modules/eye/cons_direction",
                      "modules/speech/language", "modules/speech/speaker_id",
                      "body_gestures/extremity_triggers/*/landmark", "body_gestures/exercises/*/*/action"});
}

template <typename Visit>
void ConfigEditor::visit_activated(const std::string& gesture_type, Visit visit) {
    // Entries missing "activated" or "states" fail with KeyError naming that key (ValueMap::at).
    if (gesture_type == "extremity_triggers") {
        // The local keeps the value alive while the loop walks a reference into it.
        Value triggers = get_data("body_gestures/extremity_triggers");
        for (auto& [name, entry] : triggers.as_map())
            if (entry.as_map().at("activated").truthy()) visit(name, entry);
        return;
    }
    Value mode = get_data("modules/body/mode");
    Value exercises = get_data("body_gestures/exercises/" + mode.str());
    for (auto& [exercise_name, exercise] : exercises.as_map()) {
        // An exercise that is off hides its states, even activated ones, and its "states" member
        // is not looked up.
        if (!exercise.as_map().at("activated").truthy()) continue;
        Value& states = exercise.as_map().at("states");
        for (auto& [state_name, state] : states.as_map())
            if (state.as_map().at("activated").truthy()) visit(state_name, state);
    }
}

std::vector<std::string> ConfigEditor::take_missing_settings() { return _take_missing(parse_json(kShippedConfigText)); }

Value ConfigEditor::get_activated_gesture_names(const std::string& gesture_type) {
    Value names = Value::list();
    visit_activated(gesture_type, [&](const std::string& name, Value&) { names.append(Value(name)); });
    return names;
}

Value ConfigEditor::get_activated_gestures(const std::string& gesture_type) {
    Value entries = Value::map();
    // A state "up" activated in two exercises is two names in the list above but one member here,
    // so the counts can differ.
    visit_activated(gesture_type, [&](const std::string& name, Value& entry) { entries.as_map().set(name, entry); });
    return entries;
}

}  // namespace vexmoro
