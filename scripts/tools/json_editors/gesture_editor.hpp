#pragma once
// GestureEditor: the editor of "gestures.json" (module name -> gesture name -> primitive name ->
// required state). Besides the raw document it offers a primitive view, in which each gesture is
// the set of its (name, state) records, the form the model takes gestures in.
#include <string>

#include "core/gesture_factory.hpp"
#include "tools/json_editors/json_editor.hpp"

namespace vexmoro {

// The module names gestures stand under.
extern const char* const MODULES[5];  // "head", "hand", "body", "eye", "speech"

class GestureEditor : public JSONEditor {
public:
    explicit GestureEditor(bool get_primitives = true);

    // Selects the view of the next get_all_data/get_data: primitive (true) or raw (false).
    void set_as_primitives(bool get_primitives);

    // Raw view: the document itself. Primitive view: a new map of the modules, each a new map of its
    // gestures, each gesture the set of tuples (primitive name, state); the document is not touched.
    Value get_all_data() override;
    // `path` is "<module>/<gesture>". Raw view: the stored gesture object itself. Primitive view: a
    // new set of (name, state) tuples. GeneralError "JSON path does not exist" when a key is missing.
    Value get_data(const std::string& path) override;
    // Coerces `gesture` (a map, or its text in the literal notation), checks it, and stores it
    // without its "name" member under the module at `path`. The caller's map is not changed.
    void add(const std::string& path, const Value& gesture);
    // TypeError "Gestures must be of type dict"; GeneralError for a state that is not a boolean, a
    // missing "name" or a gesture without primitives. Returns the value of "name".
    static Value validate_gesture(const Value& gesture);
    // Takes one gesture (or one primitive of a gesture) out. Refuses a bare module name.
    void remove(const std::string& path);

    // The Primitive records of a gesture in either view (raw object or set of tuples).
    // TypeError when a state is not a boolean.
    static PrimitiveSet to_primitive_set(const Value& gesture);

private:
    static Value primitive_view(const Value& gesture_object);

    bool _as_primitives;
};

}  // namespace vexmoro
