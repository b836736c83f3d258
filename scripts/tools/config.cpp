/*
 * Fills in the settings the configuration file lacks and tells the user in one line on stderr. The
 * editor does the filling and returns the added paths; the full list goes to a note file, and onto
 * the line itself only when that file could not be written.
 */
#include "tools/config.hpp"

#include <cstdio>
#include <functional>
#include <iostream>

#include "common/formatting.hpp"
#include "common/json.hpp"
#include "common/paths.hpp"
#include "tools/data_folder.hpp"

namespace vexmoro {

namespace {

// A setting as the notice names it: its path, and its value when that is short.
std::string named(const Value& document, const std::string& path) {
    constexpr std::size_t kShort = 40;
    Value node = document;
    for (const std::string& key : JSONEditor::split_path(path)) {
        // Each path must exist in the document, as the lookup is not checked. The member is copied
        // out first because it lives inside the map that assigning to `node` replaces.
        const Value member = *node.as_map().find(key);
        node = member;
    }
    if (node.is_map()) return path + " (all its settings)";
    if (node.is_sequence()) return path;
    const std::string text = dump_json(node);
    return text.size() <= kShort ? path + " = " + text : path;
}

}  // namespace

void Config::take_missing_settings() { take_missing_settings(user_state_path()); }

void Config::take_missing_settings(const std::optional<std::string>& notes_folder) {
    const std::vector<std::string> added = _config_editor->take_missing_settings();
    if (added.empty()) return;
    // Fetched after the filling, so the added paths can be found in it.
    const Value document = _config_editor->get_all_data();
    const std::string& file = _config_editor->get_path();
    std::string names, list;
    for (const std::string& path : added) {
        names += (names.empty() ? "" : ", ") + named(document, path);
        list += named(document, path) + "\n";
    }
    // The list goes to a file of its own: a folder of an old version may lack hundreds of settings.
    char tag[17];
    // Sixteen hex digits and the closing null fill the 17 characters. The tag comes from the
    // file's path, so configurations in different folders get notes of their own.
    std::snprintf(tag, sizeof tag, "%016zx", std::hash<std::string>{}(file));
    const std::optional<std::string> listed =
        write_note(notes_folder, "filled-in-settings-" + std::string(tag) + ".txt",
                   "Settings of this version that " + file + " lacked, taken from the shipped ones and stored with "
                   "the next save of the file:\n" + list);
    std::cerr << printable_text(file) << " lacks " << added.size() << (added.size() == 1 ? " setting" : " settings")
              << " of this version; the shipped values are used, and stored with the next save of the file"
              << (listed ? " (the list: " + printable_text(*listed) + ")" : ": " + printable_text(names)) << std::endl;
}

}  // namespace vexmoro
