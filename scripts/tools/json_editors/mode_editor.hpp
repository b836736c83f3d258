#pragma once
// ModeEditor: the editor of "mode_controller.json" ("modes", "iteration_order", "current_mode",
// "mode_labels"). Arrays become sets on load; only whole modes can be added or removed.
#include <string>

#include "tools/json_editors/json_editor.hpp"

namespace vexmoro {

class ModeEditor : public JSONEditor {
public:
    ModeEditor();

    // Adds mode `value` without events to the map named by `path` (in practice "modes"); an existing
    // mode of that name is replaced. GeneralError "Only modes can be added to the mode_controller
    // JSON" when `path` does not begin with "modes" or holds a "/".
    void add(const std::string& path, const std::string& value);
    // `path` is "modes/<name>": takes that mode out (nothing happens when there is none).
    // GeneralError for any other path.
    void remove(const std::string& path);
};

}  // namespace vexmoro
