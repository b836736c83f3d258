/*
 * Checks events before they are stored and takes them out again by path. Adding passes
 * validate_event to the base class's _add_named, and the value it returns is the event's name.
 */
#include "tools/json_editors/event_editor.hpp"

#include <algorithm>
#include <iterator>


namespace vexmoro {

const char* const REQUIRED_ATTRS[5] = {"type", "args", "bodypart_names_to_type", "triggers", "name"};

EventEditor::EventEditor() : JSONEditor("events.json", "tuple") { set_text_members({"*/type"}); }

void EventEditor::add(const std::string& p, const Value& event) { _add_named(p, event, validate_event); }

Value EventEditor::validate_event(const Value& event) {
    if (!event.is_map()) throw TypeError("Events must be of type dict");
    for (const auto& [key, value] : event.as_map()) {
        // Unknown keys must be refused first: a map's keys are unique, so the size alone then
        // shows whether one of the five is missing, and "name" is sure to be found.
        if (std::find(std::begin(REQUIRED_ATTRS), std::end(REQUIRED_ATTRS), key) == std::end(REQUIRED_ATTRS))
            throw KeyError("Invalid event attribute: " + key);
    }
    if (event.as_map().size() != std::size(REQUIRED_ATTRS)) throw KeyError("Missing event attribute");
    return event.as_map().at("name");
}

void EventEditor::remove(const std::string& p) {
    std::vector<std::string> keys = split_path(p);
    Value container = _traverse_json(keys);
    // Only a map's member can be erased by key, so a list or tuple as parent is refused.
    if (!container.is_map()) throw TypeError(std::string("'") + container.type_name() + "' object doesn't support item deletion");
    container.as_map().erase(keys.back());
}

}  // namespace vexmoro
