/*
 * Serves stored gestures either as they are or as sets of (name, state) records, and checks
 * gestures on their way in. The view flag is consulted at each read, and both readers build their
 * records through primitive_view. Removal goes to the stored tree whichever view is chosen, while
 * to_primitive_set turns either form into typed records.
 */
#include "tools/json_editors/gesture_editor.hpp"

#include <algorithm>
#include <iterator>


namespace vexmoro {

// remove() refuses exactly these paths, so a new module is protected from whole removal only once
// its name stands here.
const char* const MODULES[5] = {"head", "hand", "body", "eye", "speech"};

GestureEditor::GestureEditor(bool get_primitives) : JSONEditor("gestures.json"), _as_primitives(get_primitives) {}

void GestureEditor::set_as_primitives(bool get_primitives) { _as_primitives = get_primitives; }

Value GestureEditor::primitive_view(const Value& gesture_object) {
    if (!gesture_object.is_map())
        throw TypeError(std::string("a gesture must be a map of primitive states, not ") + gesture_object.type_name());
    ValueList records;
    for (const auto& [name, state] : gesture_object.as_map()) {
        // Records become members of a set, so a state must be hashable. Whether it is a boolean is
        // not asked here but in to_primitive_set.
        require_hashable(state);
        records.push_back(Value::tuple({Value(name), state}));
    }
    return Value::set(std::move(records));
}

Value GestureEditor::get_all_data() {
    if (!_as_primitives) return data;
    // A new tree: the stored gesture objects stay as they are, so a later save writes them unchanged.
    ValueMap modules;
    for (const auto& [module_name, gestures] : data.as_map()) {
        ValueMap view;
        for (const auto& [gesture_name, gesture] : gestures.as_map()) view.set(gesture_name, primitive_view(gesture));
        modules.set(module_name, Value::map(std::move(view)));
    }
    return Value::map(std::move(modules));
}

Value GestureEditor::get_data(const std::string& p) {
    std::vector<std::string> keys = split_path(p);
    Value container;
    // Only the walk's KeyError is translated; a failure of member_of below passes unchanged.
    try {
        container = _traverse_json(keys);
    } catch (const KeyError&) {
        throw GeneralError(JSONEditorErrors::path_does_not_exist);
    }
    Value object = member_of(container, keys.back());
    // The primitive view needs a map at the path: "hand/x/y", which reaches a single state, ends
    // in primitive_view's TypeError.
    return _as_primitives ? primitive_view(object) : object;
}

void GestureEditor::add(const std::string& p, const Value& gesture) { _add_named(p, gesture, validate_gesture); }

Value GestureEditor::validate_gesture(const Value& gesture) {
    if (!gesture.is_map()) throw TypeError("Gestures must be of type dict");
    for (const auto& [key, value] : gesture.as_map()) {
        // The name travels among the states until the gesture is stored, so it is exempt from the
        // boolean check.
        if (key == "name") continue;
        if (!value.is_bool())
            throw GeneralError("Invalid gesture value for " + key + ", must be of type bool, not " + value.type_name());
    }
    const Value* name = gesture.as_map().find("name");
    if (!name) throw GeneralError("Missing gesture name param");
    // "name" is known to be present here, so a size of 1 means no primitive: {"name": "x"} is
    // refused, {"name": "x", "y": true} passes.
    if (gesture.as_map().size() == 1) throw GeneralError("Gesture must have at least 1 primitive");
    return *name;
}

void GestureEditor::remove(const std::string& p) {
    // Compared with the whole path before anything is touched: "hand" stops here, "hand/x" goes
    // on.
    if (std::find(std::begin(MODULES), std::end(MODULES), p) != std::end(MODULES))
        throw GeneralError("You almost deleted an entire module worth of gestures, try fixing your path.");
    std::vector<std::string> keys = split_path(p);
    Value container = _traverse_json(keys);
    if (!container.is_map()) throw GeneralError(keys.back() + " is not in the JSON file");
    container.as_map().erase(keys.back());
}

PrimitiveSet GestureEditor::to_primitive_set(const Value& gesture) {
    // Anything but a map is taken to be records already, each read by position: 0 is the name, 1
    // the state.
    Value records = gesture.is_map() ? primitive_view(gesture) : gesture;
    PrimitiveSet out;
    for (const Value& record : records.as_list()) {
        const Value& state = record[1];
        if (!state.is_bool())
            throw TypeError("Invalid gesture state for " + record[0].str() + ", must be of type bool, not " +
                            state.type_name());
        out.insert(Primitive{record[0].as_text(), state.as_bool()});
    }
    return out;
}

}  // namespace vexmoro
