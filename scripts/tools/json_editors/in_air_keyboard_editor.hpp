#pragma once
// InAirKeyboardEditor: the editor of "in_air_keyboard.json" ("layouts", "holdable_special_keys",
// "keys"); arrays stay lists.
#include "tools/json_editors/json_editor.hpp"

namespace vexmoro {

class InAirKeyboardEditor : public JSONEditor {
public:
    InAirKeyboardEditor() : JSONEditor("in_air_keyboard.json") {}
};

}  // namespace vexmoro
