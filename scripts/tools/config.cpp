#include "tools/config.hpp"

#include <iostream>

#include "common/json.hpp"

namespace vexmoro {

namespace {

// A setting as the notice names it: its path, and its value when that is short.
std::string named(const Value& document, const std::string& path) {
    constexpr std::size_t kShort = 40;
    Value node = document;
    for (const std::string& key : JSONEditor::split_path(path)) {
        const Value member = *node.as_map().find(key);
        node = member;
    }
    if (node.is_map()) return path + " (all its settings)";
    if (node.is_sequence()) return path;
    const std::string text = dump_json(node);
    return text.size() <= kShort ? path + " = " + text : path;
}

}  // namespace

void Config::take_missing_settings() {
    const std::vector<std::string> added = _config_editor->take_missing_settings();
    if (added.empty()) return;
    const Value document = _config_editor->get_all_data();
    std::string names;
    for (const std::string& path : added) names += (names.empty() ? "" : ", ") + named(document, path);
    std::cerr << _config_editor->get_path()
              << " lacks settings of this version; the shipped values are used, and stored with the next save of the "
                 "file: "
              << names << std::endl;
}

}  // namespace vexmoro
