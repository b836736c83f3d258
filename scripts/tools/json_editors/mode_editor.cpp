#include "tools/json_editors/mode_editor.hpp"

#include "common/paths.hpp"
#include "tools/json_editors/data_file.hpp"
#include "tools/setting.hpp"

namespace vexmoro {

namespace {

const char* const kFile = "mode_controller.json";

bool begins_with_modes(const std::string& p) { return p.rfind("modes", 0) == 0; }

// The file's lists are read as sets, and a set holds no list or object: the first such element, at
// any depth, is named as what the file's list elements are, event names.
void name_unhashable_element(const Setting& node) {
    if (node.is_map()) {
        for (const auto& [key, member] : node.members()) name_unhashable_element(member);
    } else if (node.is_sequence()) {
        for (const Setting& element : node.elements())
            if (element.is_map() || element.is_sequence()) element.as_text();
    }
}

}  // namespace

ModeEditor::ModeEditor() try : JSONEditor(kFile, "set") {
    set_text_members({"current_mode", "iteration_order/*", "mode_labels/*"});
} catch (const TypeError&) {
    // The document as the editor read it: the person's copy merged with the shipped file.
    DataFile file(kFile);
    const Value document = file.read();
    if (document.is_map()) name_unhashable_element(Setting(document, file.source(), ""));
    throw;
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
