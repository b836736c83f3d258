// Registration of a recorded gesture: its gestures, events and modes through the editors, then the
// trace file. Everything is checked before the first change, and a failure on the way puts every
// editor's document and every file back as it was, so a failed registration leaves no trace.
// Names (tag, phrase) go in as values, never spliced into text that is parsed again.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>

#include "common/errors.hpp"
#include "common/file_save.hpp"
#include "common/formatting.hpp"
#include "common/json.hpp"
#include "common/paths.hpp"
#include "gesture_recorder/customize_gesture_recorder.hpp"
#include "tools/data_folder.hpp"
#include "tools/json_editors/event_editor.hpp"
#include "tools/json_editors/gesture_editor.hpp"
#include "tools/json_editors/mode_editor.hpp"
#include "tools/setting.hpp"

namespace vexmoro {

namespace {

GeneralError record_error(const std::string& text) { return GeneralError("RECORD ERROR: " + text); }

// C0 controls, DEL, and the C1 controls U+0080..U+009F (0xC2 0x80..0x9F in UTF-8).
bool has_control_character(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80)
            return true;
    }
    return false;
}

// A tag names a file of the trace folder: no separators, no drive, not "." or "..", not hidden,
// nothing a terminal or a file list would show wrongly, and short enough for a file name (255
// bytes) with its extension and as the temporary ".<tag>.json.tmp" the file is saved through.
void check_plain_file_name(const std::string& tag) {
    const std::string shown = Value(tag).repr();
    const bool refused = tag.empty() || tag == "." || tag == ".." || tag.find('/') != std::string::npos ||
                         tag.find('\\') != std::string::npos || tag.find(':') != std::string::npos;
    if (refused) throw record_error("The gesture tag must be a plain file name, not " + shown);
    if (tag.front() == '.') throw record_error("The gesture tag must not begin with a dot: " + shown);
    if (has_control_character(tag)) throw record_error("The gesture tag must not hold control characters: " + shown);
    const std::size_t longest = 255 - std::string("..json.tmp").size();
    if (tag.size() > longest)
        throw record_error("The gesture tag must be at most " + std::to_string(longest) + " bytes long, not " +
                           std::to_string(tag.size()));
}

bool has_member(const Value& map, const std::string& key) { return map.is_map() && map.as_map().contains(key); }

// The module holding a gesture of that name, if any.
std::optional<std::string> module_of(const Value& gestures, const std::string& name) {
    for (const auto& [module, entries] : gestures.as_map()) {
        if (has_member(entries, name)) return module;
    }
    return std::nullopt;
}

const std::pair<std::string, std::string>* find_action(const std::string& action) {
    for (const auto& [name, binding] : CustomizeGestureRecorder::events_to_triggers_dict()) {
        if (name == action) return &binding;
    }
    return nullptr;
}

// A member of a map, or a KeyError naming it.
Value member(const Value& map, const std::string& key) {
    if (!map.is_map() || !map.as_map().contains(key)) throw KeyError(Value(key).repr());
    return map[key];
}

// Puts a file back as it was: its old text, or no file. A file that still is as it was (its save
// failed) is left alone. The file is read as every data file is, so a FIFO or a device in its
// place is refused here, before anything is written.
std::function<void()> file_restorer(const std::string& path) {
    return [path, before = read_data_file(path)] {
        try {
            if (read_data_file(path) == before) return;
            if (before) {
                write_file_atomically(path, *before);
            } else {
                std::filesystem::remove(path);
            }
        } catch (const std::exception& e) {
            std::cerr << "Could not restore " << path << ": " << e.what() << "\n";
        }
    };
}

// Puts an editor's document back as it was.
std::function<void()> document_restorer(Value document) {
    return [document, before = document.deep_copy()]() mutable { document.as_map() = before.as_map(); };
}

// The voice commands of the data folder that switch to a named mode. The modes a recording makes
// hold them too: a person who steers with the head or a hand leaves those modes by voice, as any
// other, for one with a pointer that reaches the trying-out notice. "next mode" is not among them,
// as these modes have no place in the round.
std::vector<std::string> voice_mode_changes(const Value& events) {
    std::vector<std::string> names;
    for (const auto& [name, entry] : events.as_map()) {
        if (!has_member(entry, "type") || entry["type"] != Value("SpeechEvent") || !has_member(entry, "triggers"))
            continue;
        const Value& triggers = entry["triggers"];
        if (!triggers.is_map() || triggers.as_map().size() == 0) continue;
        bool mode_change = true;
        for (const auto& [phrase, action] : triggers.as_map()) {
            (void)phrase;
            mode_change = mode_change && action.is_sequence() && action.as_list().size() == 2 &&
                          action[0] == Value("ModeChange") && action[1].is_text();
        }
        if (mode_change) names.push_back(name);
    }
    return names;
}

// `names` followed by those of `more` it lacks.
Value with_names(std::vector<Value> names, const std::vector<std::string>& more) {
    for (const auto& name : more)
        if (std::find(names.begin(), names.end(), Value(name)) == names.end()) names.push_back(Value(name));
    return Value::list(std::move(names));
}

// The names a recording stores its gestures under: the tag, or with two hands the tag with each hand.
std::vector<std::string> gesture_names(const std::string& tag, const std::vector<std::string>& body_parts) {
    if (body_parts.size() == 1) return {tag};
    std::vector<std::string> names;
    for (const auto& part : body_parts) names.push_back(tag + "_" + part);
    return names;
}

}  // namespace

void CustomizeGestureRecorder::_check_names(const std::string& gesture_tag, const std::string& phrase,
                                            const std::string& type, const std::vector<std::string>& body_parts,
                                            GestureEditor& gestures_editor, ModeEditor& modes_editor,
                                            EventEditor& events_editor) const {
    check_plain_file_name(gesture_tag);
    const Value gestures = gestures_editor.get_all_data();
    const Value module = member(gestures, type);
    const Value events = events_editor.get_all_data();
    for (const auto& name : gesture_names(gesture_tag, body_parts)) {
        if (has_member(module, name)) {
            const bool recorded = has_member(events, gesture_tag) && events[gesture_tag].is_map() &&
                                  events[gesture_tag].as_map().contains("type") &&
                                  events[gesture_tag]["type"] == Value("CustomizedGestureEvent");
            throw record_error("Gesture tag need to be changed!\nThe name " + Value(gesture_tag).repr() +
                               " is taken by the " + type + " gesture " + Value(name).repr() +
                               (recorded ? ", recorded before" : "") + ": choose another name");
        }
    }
    // Anything else the names would replace or shadow: the gesture's event is stored under the tag
    // (over an entry of that name), and events, modes and gestures of one name mean one thing.
    const Value modes = member(modes_editor.get_all_data(), "modes");
    auto is_mode = [&](const std::string& name) {
        return has_member(modes, name) || name == mode_name || name == test_mode_name;
    };
    const std::string tag_shown = "The gesture tag " + Value(gesture_tag).repr();
    if (has_member(events, gesture_tag)) throw record_error(tag_shown + " names an existing event");
    if (is_mode(gesture_tag)) throw record_error(tag_shown + " names an existing mode");
    for (const auto& name : {gesture_tag, gesture_tag + "_Left", gesture_tag + "_Right"}) {
        if (const auto owner = module_of(gestures, name)) {
            throw record_error(tag_shown + " names the existing gesture " + Value(name).repr() + " of the module " +
                               Value(*owner).repr());
        }
    }
    const std::string speech_event_name = "customize_speech_" + phrase;
    if (gesture_tag == speech_event_name) throw record_error(tag_shown + " names the phrase's speech event");
    // The speech gesture and event of a phrase that an earlier recording made are shared, not replaced.
    const bool recorded_before = has_member(events, speech_event_name);
    const std::string phrase_shown = "The phrase " + Value(phrase).repr();
    if (has_member(events, phrase)) throw record_error(phrase_shown + " names an existing event");
    if (is_mode(phrase)) throw record_error(phrase_shown + " names an existing mode");
    for (const auto& [module_name, entries] : gestures.as_map()) {
        if (has_member(entries, phrase) && !(recorded_before && module_name == "speech")) {
            throw record_error(phrase_shown + " names the existing gesture " + Value(phrase).repr() + " of the module " +
                               Value(module_name).repr());
        }
    }
}

Value CustomizeGestureRecorder::create_customized_gesture_event(const std::string& gesture_tag, int64_t frame_count,
                                                                 const std::string& phrase,
                                                                 const std::string& attention_point,
                                                                 const std::string& mouse_and_key_event) const {
    const auto* binding = find_action(mouse_and_key_event);
    if (!binding) throw KeyError(Value(mouse_and_key_event).repr());
    Value args(ValueMap{{"gesture_name", Value(gesture_tag)},
                        {"gesture_type", Value(gesture_type)},
                        {"bodypart_name", Value(bodypart_name)},
                        {"fps", Value(fps)},
                        {"action_type", Value(mouse_and_key_event)},
                        {"frame_count", Value(frame_count)},
                        {"camera_w_h_ratio", Value(camera_w_h_ratio)},
                        {"phrase", Value(phrase)},
                        {"attention_point", Value(attention_point)},
                        {"test_mode", Value(int64_t{1})}});
    Value bodyparts = Value::map();
    if (body_part_name_list.size() == 1) {
        const std::string& name = body_part_name_list.front();
        bodyparts.as_map().set(name, Value(name == "body" ? "body" : "hand"));
    } else {
        bodyparts = Value(ValueMap{{"Left", Value("dom_hand")}, {"Right", Value("off_hand")}});
    }
    Value triggers(ValueMap{{"triggered", Value::list({Value(binding->first), Value(binding->second)})}});
    return Value(ValueMap{{"name", Value(gesture_tag)},
                          {"type", Value("CustomizedGestureEvent")},
                          {"args", args},
                          {"bodypart_names_to_type", bodyparts},
                          {"triggers", triggers}});
}

Value CustomizeGestureRecorder::create_speech_gesture_event(const std::string& phrase,
                                                             const std::string& speech_event_name) {
    Value triggers = Value::map();
    triggers.as_map().set(phrase, Value::list({Value("CustomizeGestureNotification"), Value("notify_audio_flag")}));
    return Value(ValueMap{{"name", Value(speech_event_name)},
                          {"type", Value("SpeechEvent")},
                          {"args", Value(ValueMap{{"phrase", Value(phrase)}, {"action_type", Value("CustomizedGesture")}})},
                          {"bodypart_names_to_type", Value(ValueMap{{"speech", Value("speech")}})},
                          {"triggers", triggers}});
}

std::string CustomizeGestureRecorder::write_into_file(const std::string& gesture_tag,
                                                      const GestureTrace& key_frames_feature,
                                                      const Value& static_gesture, int64_t frame_count,
                                                      const std::string& phrase, const std::string& attention_point,
                                                      const std::string& mouse_and_key_event) {
    std::vector<std::string> body_parts;
    for (const auto& [name, primitives] : static_gesture.as_map()) body_parts.push_back(name);
    _check_names(gesture_tag, phrase, gesture_type, body_parts, *gesture_editor, *mode_editor, *event_editor);
    if (!find_action(mouse_and_key_event)) throw record_error("Unknown action " + Value(mouse_and_key_event).repr());
    std::string output_str;
    std::vector<std::function<void()>> undo;
    struct PrimitiveView {
        GestureEditor& editor;
        ~PrimitiveView() { editor.set_as_primitives(true); }
    } primitive_view{*gesture_editor};
    gesture_editor->set_as_primitives(false);
    try {
        _register(gesture_tag, key_frames_feature, static_gesture, frame_count, phrase, attention_point,
                  mouse_and_key_event, output_str, undo);
    } catch (...) {
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) (*it)();
        throw;
    }
    return output_str.empty() ? "Customize Gesture created" : output_str;
}

void CustomizeGestureRecorder::_register(const std::string& gesture_tag, const GestureTrace& key_frames_feature,
                                         const Value& static_gesture, int64_t frame_count, const std::string& phrase,
                                         const std::string& attention_point, const std::string& mouse_and_key_event,
                                         std::string& output_str, std::vector<std::function<void()>>& undo) {
    const std::string speech_event_name = "customize_speech_" + phrase;
    // Read as settings: a member of the wrong kind is named with its file and place.
    const Value gestures = gesture_editor->get_all_data();
    const Setting speech = Setting(gestures, gesture_editor->get_path(), "")["speech"];
    const Value mode_controller = mode_editor->get_all_data();
    const Setting modes = Setting(mode_controller, mode_editor->get_path(), "")["modes"];
    const Value events = event_editor->get_all_data();

    // Every check before the first change.
    const bool one_body_part = static_gesture.as_map().size() == 1;
    std::vector<std::pair<std::string, Value>> new_gestures;
    for (const auto& [name, primitives] : static_gesture.as_map()) {
        const std::string gesture_name = one_body_part ? gesture_tag : gesture_tag + "_" + name;
        Value entry = primitives.deep_copy();
        entry.as_map().set("name", Value(gesture_name));
        GestureEditor::validate_gesture(entry);
        new_gestures.push_back({gesture_name, entry});
    }
    const Value event_dict =
        create_customized_gesture_event(gesture_tag, frame_count, phrase, attention_point, mouse_and_key_event);

    // Gestures file.
    undo.push_back(document_restorer(gestures));
    for (const auto& [gesture_name, entry] : new_gestures) gesture_editor->add(gesture_type, entry);
    if (!speech.as_map().contains(phrase)) {
        Value entry = Value::map();
        entry.as_map().set(phrase, Value(true));
        entry.as_map().set("name", Value(phrase));
        gesture_editor->add("speech", entry);
    }
    for (const std::string& file : gesture_editor->saved_files()) undo.push_back(file_restorer(file));
    gesture_editor->save();

    // Modes file: the calibration mode holds just this gesture; "customize" gathers them all. Both
    // also hold the voice commands that leave them.
    const std::vector<std::string> leave_by_voice = voice_mode_changes(events);
    undo.push_back(document_restorer(mode_controller));
    if (!modes.as_map().contains(test_mode_name)) mode_editor->add("modes", test_mode_name);
    auto own_names = [&] { return with_names({Value(gesture_tag), Value(speech_event_name)}, leave_by_voice); };
    mode_editor->update("modes/" + test_mode_name, own_names());
    if (!modes.as_map().contains(mode_name)) {
        mode_editor->add("modes", mode_name);
        mode_editor->update("modes/" + mode_name, own_names());
    } else {
        Value names = Value::list(modes[mode_name].as_list());
        bool has_speech_event = false;
        for (const Value& n : names.as_list()) has_speech_event = has_speech_event || (n.is_text() && n.as_text() == speech_event_name);
        names.as_list().push_back(Value(gesture_tag));
        if (!has_speech_event) {
            names.as_list().push_back(Value(speech_event_name));
        } else {
            output_str = speech_event_name + " has existed";
        }
        mode_editor->update("modes/" + mode_name, with_names(names.as_list(), leave_by_voice));
    }
    for (const std::string& file : mode_editor->saved_files()) undo.push_back(file_restorer(file));
    mode_editor->save();

    // Events file: the gesture's event keeps its "name" member.
    undo.push_back(document_restorer(events));
    event_editor->add("", event_dict);
    static_cast<JSONEditor&>(*event_editor).add("", event_dict, gesture_tag);
    if (!events.as_map().contains(speech_event_name)) {
        event_editor->add("", create_speech_gesture_event(phrase, speech_event_name));
    }
    for (const std::string& file : event_editor->saved_files()) undo.push_back(file_restorer(file));
    event_editor->save();

    // The trace file, last, in a folder made for it when there is none yet.
    if (!key_frames_feature.empty()) {
        const std::string trace_path = join_path(customize_gesture_dir, gesture_tag + ".json");
        std::error_code ec;
        if (!std::filesystem::is_directory(customize_gesture_dir, ec)) {
            make_folders_for(trace_path);
            undo.push_back([dir = customize_gesture_dir] {
                std::error_code ignored;
                std::filesystem::remove(dir, ignored);  // only while empty
            });
        }
        undo.push_back(file_restorer(trace_path));
        write_file_atomically(trace_path, compact_json(trace_to_value(key_frames_feature)));
    }
}

}  // namespace vexmoro
