#pragma once
// EventEditor: the editor of "events.json" (event name -> {"type", "args", "triggers",
// "bodypart_names_to_type"}). Arrays become tuples on load; events are checked before they are added.
#include <string>

#include "tools/json_editors/json_editor.hpp"

namespace vexmoro {

// The members an event handed to `add` must have, exactly.
extern const char* const REQUIRED_ATTRS[5];  // "type", "args", "bodypart_names_to_type", "triggers", "name"

class EventEditor : public JSONEditor {
public:
    EventEditor();

    // Coerces `event` (a map, or its text in the literal notation), checks it, and stores it
    // without its "name" member as member "name" of the map at `path` ("" for the top). The
    // caller's map is not changed. An existing event of that name is replaced.
    void add(const std::string& path, const Value& event);
    // TypeError "Events must be of type dict"; KeyError "Invalid event attribute: <key>" or
    // "Missing event attribute". Returns the value of "name".
    static Value validate_event(const Value& event);
    // Takes the member at `path` out of its map. KeyError "JSON path does not exist" when missing.
    void remove(const std::string& path);
};

}  // namespace vexmoro
