/*
 * Gives a test a disposable data folder and edits the files in it. Construction fills the folder,
 * then redirects the program to it through the environment. Edits by slash path load the whole
 * JSON document from disk, change it in memory and write all of it back through write_file, which
 * ends by dropping the caches. No parsed document is kept between calls, so successive edits build
 * on what the files hold.
 */
#include "support/data_root.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "common/json.hpp"
#include "common/paths.hpp"
#include "tools/config.hpp"
#include "tools/json_editors/json_editor.hpp"

namespace vexmoro::testing {

namespace fs = std::filesystem;

namespace {

void mirror(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        fs::path target = to / entry.path().filename();
        if (entry.is_directory()) {
            mirror(entry.path(), target);
        } else if (entry.path().extension() == ".json") {
            fs::copy_file(entry.path(), target);
        } else {
            // A relative link target would be resolved from the link's own folder, so the
            // canonical absolute path is used.
            fs::create_symlink(fs::canonical(entry.path()), target);
        }
    }
}

}  // namespace

// The variable is set only after the mirror is complete, so a failed copy throws with the
// environment untouched.
ScopedDataRoot::ScopedDataRoot(const std::string& source_data) {
    const std::string source = source_data.empty() ? default_data_source() : source_data;
    if (source.empty()) throw std::runtime_error("VEXMORO_SOURCE_DIR is not set");
    mirror(source, fs::path(root_) / "data");
    root_env_.emplace("VEXMORO_ROOT", root_.c_str());
    reset_caches();
}

ScopedDataRoot::~ScopedDataRoot() {
    // The folder itself goes with folder_, after the program no longer points at it.
    root_env_.reset();
    // This has to follow the restored variable, or a later lookup could still use the temporary
    // folder.
    reset_caches();
}

std::string ScopedDataRoot::data_dir() const { return root_ + "/data"; }

std::string ScopedDataRoot::file(const std::string& relative) const { return data_dir() + "/" + relative; }

namespace {

// The map holding the last key of a slash path, walking the keys before it. With `create`, a
// missing or non-map member on the way becomes an empty map; without, it gives none.
Value parent_map(Value current, const std::string& path, std::string& last_key, bool create) {
    // For "general/view/window_name" the loop walks "general" and "view", and last_key receives
    // "window_name".
    std::vector<std::string> keys = JSONEditor::split_path(path);
    last_key = keys.back();
    keys.pop_back();
    for (const std::string& key : keys) {
        Value* next = current.as_map().find(key);
        if (!next || !next->is_map()) {
            if (!create) return Value();
            current.as_map().set(key, Value::map());
            next = current.as_map().find(key);
        }
        // `next` points into the map that `current` holds, so the value is copied out before
        // `current` is replaced.
        Value hold = *next;
        current = hold;
    }
    return current;
}

}  // namespace

void ScopedDataRoot::set(const std::string& relative, const std::string& path, const Value& value) {
    Value doc = read_json(relative);
    std::string key;
    // The change reaches `doc` only because copies of a Value share the same map.
    parent_map(doc, path, key, true).as_map().set(key, value);
    write_json(relative, doc);
}

void ScopedDataRoot::erase(const std::string& relative, const std::string& path) {
    Value doc = read_json(relative);
    std::string key;
    Value parent = parent_map(doc, path, key, false);
    // A missing parent ends the call before any write, leaving the file and the caches as they
    // were.
    if (parent.is_none()) return;
    parent.as_map().erase(key);
    write_json(relative, doc);
}

void ScopedDataRoot::write_file(const std::string& relative, const std::string& text) {
    fs::path target = file(relative);
    fs::create_directories(target.parent_path());
    std::error_code ec;
    fs::remove(target, ec);  // never write through a link into the source tree
    std::ofstream out(target, std::ios::binary);
    out << text;
    // A failed open also leaves the stream in a failed state, so it is reported here too.
    if (!out) throw std::runtime_error("cannot write " + target.string());
    reset_caches();
}

void ScopedDataRoot::write_json(const std::string& relative, const Value& document) {
    write_file(relative, dump_json(document));
}

void ScopedDataRoot::remove_file(const std::string& relative) {
    // For a linked file this removes the link and not its target, and a file that does not exist
    // is no error.
    fs::remove(file(relative));
    reset_caches();
}

std::string ScopedDataRoot::read_file(const std::string& relative) const {
    std::ifstream in(file(relative), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file(relative));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

Value ScopedDataRoot::read_json(const std::string& relative) const { return parse_json(read_file(relative)); }

void ScopedDataRoot::reset_caches() {
    Config::reset_instance();
    reset_data_path();
}

}  // namespace vexmoro::testing
