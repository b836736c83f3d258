#include "tools/json_editors/mode_editor.hpp"

namespace vexmoro {

namespace {
bool begins_with_modes(const std::string& p) { return p.rfind("modes", 0) == 0; }
}  // namespace

ModeEditor::ModeEditor() : JSONEditor("mode_controller.json", "set") {
    set_text_members({"current_mode", "iteration_order/*", "mode_labels/*"});
}

void ModeEditor::add(const std::string& p, const std::string& value) {
    if (!begins_with_modes(p) || p.find('/') != std::string::npos)
        throw GeneralError("Only modes can be added to the mode_controller JSON");
    JSONEditor::add(p, Value::list(), value);
}

void ModeEditor::remove(const std::string& p) {
    if (!begins_with_modes(p)) throw GeneralError("Only modes can be removed from the mode_controller JSON");
    std::vector<std::string> parts = split_path(p);
    // A path without a mode name names nothing that can be removed.
    if (parts.size() < 2) throw GeneralError("Only modes can be removed from the mode_controller JSON");
    if (parts.size() > 2) throw GeneralError("Cannot remove element'" + parts[1] + "' as it is not a mode");
    Value modes = data.as_map().at("modes");
    if (!modes.is_map()) throw TypeError(std::string("'") + modes.type_name() + "' object doesn't support item deletion");
    modes.as_map().erase(parts[1]);
}

}  // namespace vexmoro
