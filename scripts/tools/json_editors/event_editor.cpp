#include "tools/json_editors/event_editor.hpp"

#include <algorithm>
#include <iterator>

#include "common/formatting.hpp"

namespace vexmoro {

const char* const REQUIRED_ATTRS[5] = {"type", "args", "bodypart_names_to_type", "triggers", "name"};

std::string member_key(const Value& name) {
    switch (name.kind()) {
        case Value::Kind::Text: return name.as_text();
        case Value::Kind::Int: return format_int(name.as_int());
        case Value::Kind::Float: return format_float_json(name.as_float());
        case Value::Kind::Bool: return name.as_bool() ? "true" : "false";
        case Value::Kind::None: return "null";
        default: throw TypeError(std::string("keys must be str, int, float, bool or None, not ") + name.type_name());
    }
}

EventEditor::EventEditor() : JSONEditor("events.json", "tuple") {}

void EventEditor::add(const std::string& p, const Value& event) {
    Value copy = _to_correct_type(event);
    Value name = validate_event(copy);
    std::string key = member_key(name);
    copy.as_map().erase("name");
    JSONEditor::add(p, copy, key);
}

Value EventEditor::validate_event(const Value& event) {
    if (!event.is_map()) throw TypeError("Events must be of type dict");
    for (const auto& [key, value] : event.as_map()) {
        if (std::find(std::begin(REQUIRED_ATTRS), std::end(REQUIRED_ATTRS), key) == std::end(REQUIRED_ATTRS))
            throw KeyError("Invalid event attribute: " + key);
    }
    if (event.as_map().size() != std::size(REQUIRED_ATTRS)) throw KeyError("Missing event attribute");
    return event.as_map().at("name");
}

void EventEditor::remove(const std::string& p) {
    std::vector<std::string> keys = split_path(p);
    Value container = _traverse_json(keys);
    if (!container.is_map()) throw TypeError(std::string("'") + container.type_name() + "' object doesn't support item deletion");
    container.as_map().erase(keys.back());
}

}  // namespace vexmoro
