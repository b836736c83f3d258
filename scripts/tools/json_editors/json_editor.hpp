#pragma once
// JSONEditor: one JSON file of the data folder held in memory. Read the whole document or a value by
// configuration path ("general/camera/camera_nr"), change existing values (after value coercion), add
// members to maps, and write the whole document back. Values handed out are the document's own:
// containers are shared, so a caller holding a map sees later changes made inside it.
//
// No locking: a change must not overlap any other use of the same editor on another thread.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/value.hpp"
#include "tools/json_editors/data_file.hpp"

namespace vexmoro {

extern const int INDENT_AMOUNT;  // spaces per nesting level in saved files

// The fixed failure texts.
struct JSONEditorErrors {
    static const char* const path_does_not_exist;  // "JSON path does not exist"
    static const char* const file_not_found;       // "Missing data file: "
};

// The data folder (application root + "/data").
std::string DATA_PATH();

class JSONEditor {
public:
    // `path` is relative to the data folder, ends ".json" and may lead through a subfolder (with "/"
    // or "\" between folder and file); where it is read and written is DataFile's. `iter_type`
    // "tuple" or "set" converts every array of the file
    // on load; empty keeps lists. Throws FileNotFoundError "Missing data file: <full path>" when
    // nothing exists there or the name does not end ".json"; ValueError (naming the file) for
    // malformed JSON; TypeError when the top is not a map or the conversion fails.
    explicit JSONEditor(const std::string& path, const std::string& iter_type = "");
    virtual ~JSONEditor() = default;
    JSONEditor(const JSONEditor&) = delete;
    JSONEditor& operator=(const JSONEditor&) = delete;

    // The document itself, with every change made since the file was read.
    virtual Value get_all_data();
    // The value stored at the path (not a copy). KeyError "JSON path does not exist" when a key is
    // missing; TypeError when a step leads into something that is not a map.
    virtual Value get_data(const std::string& path);
    // Replaces the value of an existing member with the coerced `val` (a text member takes a text
    // as it is). A missing key raises KeyError "JSON path does not exist" and leaves the document
    // exactly as it was. ValueError for text that is not valid UTF-8 or a value nesting beyond the
    // limit; nothing changes then. Nothing is written.
    void update(const std::string& path, const Value& val);
    // Sets member `key` of the map at `path` ("" for the top map) to `val`, uncoerced. An existing
    // member keeps its place; a new one goes last. Nothing is written.
    void add(const std::string& path, const Value& val, const std::string& key);
    // Writes the whole document to the file (write_file_atomically: never half written, through
    // links, keeping mode, owner and group, never over a read-only file). Throws OSError when
    // writing fails; the file and the document stay as they are.
    void save();
    // Whether the document differs from what was last read or saved (changes made through values
    // handed out count too).
    bool modified() const;
    // Saves only a modified document, so an edit of the file made meanwhile by someone else is kept
    // unless this document changed too.
    void save_if_modified();
    // Counts the changes made through update, add and a new read of the file (not changes made
    // inside values handed out): a reader that keeps typed settings reads them again when it
    // changed, instead of reading them at every use.
    uint64_t revision() const { return _revision; }

    // Full path of the file that save() writes (in the person's own data folder, when the data
    // folder is the shipped one: see data_file.hpp).
    const std::string& get_path() const { return path; }
    // Every file save() writes, so a caller can put them back as they were.
    std::vector<std::string> saved_files() const { return _file.written_files(); }

    // Converts every list at every depth into a tuple ("tuple") or a set ("set").
    static Value _to_iter(const Value& data, const std::string& iter_type);
    // Walks the keys and returns the container holding the last key (the document for no keys).
    Value _traverse_json(const std::vector<std::string>& path, std::optional<Value> current_obj = std::nullopt);
    // Reads the file into `data`; on failure `data` stays as it was.
    void _read_data();
    // Value coercion: texts are read as booleans, numbers or literals ("true", "12", "0.5",
    // "[1, 2]"); values that already have a type are kept as they are (containers as a fresh copy).
    static Value _to_correct_type(const Value& val);

    // Splits a configuration path at every "/", trimming nothing.
    static std::vector<std::string> split_path(const std::string& path);

protected:
    // The add of the event and gesture editors: coerces `entry` (a map, or its text in the literal
    // notation), checks it with `validate`, which gives its "name", and stores it without that
    // member as member "name" of the map at `path`. The caller's map is not changed.
    void _add_named(const std::string& path, const Value& entry, Value (*validate)(const Value&));

    // Adds every member of `shipped` that the document lacks, at any depth (merge_documents without
    // a base), and returns their slash paths. The added members are no change of their own: the
    // document counts as modified only if it did before, and the next save stores them.
    std::vector<std::string> _take_missing(const Value& shipped);

    // Member `key` of a container that the walk returned; TypeError for anything but a map.
    static Value& member_of(Value& container, const std::string& key);

    // The members whose value the file's format makes a text (configuration paths, "*" standing
    // for any one key): update stores a text there as it is, without coercion (a mode named "2"
    // stays a text), and refuses any other kind with a TypeError.
    void set_text_members(std::vector<std::string> patterns);

    std::string path;
    Value data;

private:
    bool _is_text_member(const std::vector<std::string>& keys) const;
    static Value text_member_value(const std::string& path, const Value& val);

    DataFile _file;
    std::vector<std::vector<std::string>> _text_members;
    std::string _saved_text;  // the document as last read or saved, in the saved format
    std::atomic<uint64_t> _revision{0};
};

}  // namespace vexmoro
