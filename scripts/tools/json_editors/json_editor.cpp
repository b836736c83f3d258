/*
 * Keeps one JSON data file in memory as a tree of values and writes it back whole. The constructor
 * reads the file, converts its arrays if asked, and remembers the document's dump in _saved_text.
 * Path methods split the path, walk to the container that holds the last key, and read or set the
 * member there; containers are shared, so setting through that local handle changes the document
 * itself. update and add finish their checks before the change, then raise _revision. modified
 * compares a fresh dump with _saved_text, which save replaces once the write has succeeded.
 */
#include "tools/json_editors/json_editor.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "common/formatting.hpp"
#include "common/json.hpp"
#include "common/literal.hpp"
#include "common/nesting.hpp"
#include "common/paths.hpp"
#include "common/unicode_numeric.hpp"
#include "common/utf8.hpp"
#include "tools/json_editors/document_merge.hpp"

namespace vexmoro {

const int INDENT_AMOUNT = 4;
const char* const JSONEditorErrors::path_does_not_exist = "JSON path does not exist";
const char* const JSONEditorErrors::file_not_found = "Missing data file: ";

std::string DATA_PATH() { return data_path(); }

namespace {

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string not_subscriptable(const Value& v) {
    if (v.is_text()) return "string indices must be integers";
    if (v.is_list() || v.is_tuple()) return std::string(v.type_name()) + " indices must be integers or slices, not str";
    return std::string("'") + v.type_name() + "' object is not subscriptable";
}

// The map whose member is to be set; TypeError for any other kind.
ValueMap& assignable_map(Value& target) {
    if (!target.is_map())
        throw TypeError(std::string("'") + target.type_name() + "' object does not support item assignment");
    return target.as_map();
}

// A value stored `level` containers deep keeps the document within the nesting limit, so the
// document can be saved and read again.
void check_nesting(std::size_t level, const Value& value) {
    // `level` counts the containers around the value: for path "a/b" it is 2, the top map and the
    // map under "a".
    if (level + nesting_depth(value) > MAX_NESTING) throw ValueError("cannot store a value with " + too_deep_message());
}

// White space as Python's str.isspace() knows it.
bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A float as Python's float() reads it: white space around, a sign, digits (of any script) with
// single underscores between them, an optional fraction and exponent.
bool read_float(const std::string& text, double& out) {
    // A digit is required on at least one side of the point, and an underscore fits only between
    // two digits: "1_000.5", ".5" and "5." match, "." and "1__0.5" do not.
    static const std::regex pattern(
        R"(^ *([+-]?(?:\d(?:_?\d)*(?:\.(?:\d(?:_?\d)*)?)?|\.\d(?:_?\d)*)(?:[eE][+-]?\d(?:_?\d)*)?) *$)");
    std::u32string chars;
    if (!decode_utf8_text(text, chars)) return false;
    std::string ascii;  // digits made ASCII, white space made blanks
    for (char32_t c : chars) {
        int digit = unicode_decimal_value(c);
        if (digit >= 0) ascii += static_cast<char>('0' + digit);
        else if (is_unicode_space(c)) ascii += ' ';
        else if (c < 0x80) ascii += static_cast<char>(c);
        else return false;
    }
    std::smatch m;
    if (!std::regex_match(ascii, m, pattern)) return false;
    std::string number;
    for (char c : m[1].str())
        if (c != '_') number += c;
    out = read_decimal(number);
    return true;
}

// Subfolders are written with a backslash in the data's own names.
std::string with_slashes(std::string relative) {
    for (char& c : relative)
        if (c == '\\') c = '/';
    return relative;
}

}  // namespace

JSONEditor::JSONEditor(const std::string& relative, const std::string& iter_type) : _file(with_slashes(relative)) {
    const std::string rel = with_slashes(relative);
    path = _file.path();
    // Names come from the data files and from users (gesture tags): none may lead out of the data folder.
    bool escapes = !rel.empty() && rel[0] == '/';
    // Only a whole part equal to ".." counts here, so "sub/../x.json" is refused while "a..b.json"
    // passes this test.
    for (const std::string& part : split_path(rel)) escapes = escapes || part == "..";
    if (escapes || !_file.exists() || !ends_with(path, ".json"))
        throw FileNotFoundError(std::string(JSONEditorErrors::file_not_found) + printable_text(path));
    _read_data();
    if (!iter_type.empty()) data = _to_iter(data, iter_type);
    // Dumped after the conversion and not taken from the file's own text, so neither the
    // conversion nor the file's spacing makes a fresh document look modified.
    _saved_text = dump_json(data, INDENT_AMOUNT);
}

Value JSONEditor::get_all_data() { return data; }

// The result holds at least one key, so callers may use keys.back(): "" gives one empty key,
// "a//b" gives "a", "" and "b".
std::vector<std::string> JSONEditor::split_path(const std::string& p) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = p.find('/', start);
        keys.push_back(p.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return keys;
}

Value& JSONEditor::member_of(Value& container, const std::string& key) {
    if (!container.is_map()) throw TypeError(not_subscriptable(container));
    return container.as_map().at(key);
}

// The last key is checked but not entered: "general/camera/camera_nr" returns the map under
// "camera" once that is known to hold "camera_nr". get_data then reads the member there, and
// update replaces it.
Value JSONEditor::_traverse_json(const std::vector<std::string>& keys, std::optional<Value> current_obj) {
    if (keys.empty()) return data;
    Value current = current_obj ? *current_obj : data;
    for (std::size_t i = 0;; ++i) {
        const std::string& key = keys[i];
        if (!current.contains(key)) throw KeyError(JSONEditorErrors::path_does_not_exist);
        if (i + 1 == keys.size()) return current;
        // The member is copied into `next` first because member_of returns a reference into the
        // container that `current` holds and is about to give up.
        Value next = member_of(current, key);
        current = next;
    }
}

Value JSONEditor::get_data(const std::string& p) {
    std::vector<std::string> keys = split_path(p);
    Value container = _traverse_json(keys);
    return member_of(container, keys.back());
}

void JSONEditor::update(const std::string& p, const Value& val) {
    std::vector<std::string> keys = split_path(p);
    Value coerced = _is_text_member(keys) ? text_member_value(p, val) : _to_correct_type(val);
    // A missing key leaves the document untouched: unsaved changes are kept.
    Value container = _traverse_json(keys);
    ValueMap& map = assignable_map(container);
    check_nesting(keys.size(), coerced);
    map.set(keys.back(), std::move(coerced));
    ++_revision;
}

void JSONEditor::add(const std::string& p, const Value& val, const std::string& key) {
    Value target = data;
    // A member of the top map lies one container deep; with path "modes" the new member lies two
    // deep.
    std::size_t level = 1;
    if (!p.empty()) {
        std::vector<std::string> keys = split_path(p);
        Value container = _traverse_json(keys);
        target = member_of(container, keys.back());
        level = keys.size() + 1;
    }
    ValueMap& map = assignable_map(target);
    check_nesting(level, val);
    require_utf8(key);
    require_utf8_texts(val);
    map.set(key, val);
    ++_revision;
}

void JSONEditor::_add_named(const std::string& p, const Value& entry, Value (*validate)(const Value&)) {
    // The copy is what gets validated and stripped, so erasing "name" does not reach the caller's
    // map. The name is read before it is erased: {"name": "wave", "n": 1} is stored as member
    // "wave" with {"n": 1}.
    Value copy = _to_correct_type(entry);
    std::string key = json_key_text(validate(copy));
    copy.as_map().erase("name");
    add(p, copy, key);
}

void JSONEditor::save() {
    // The dump is made before the file is touched, so a document that cannot be dumped throws
    // here. _saved_text moves on only after the write, so a failed save does not hide unsaved
    // changes.
    std::string text = dump_json(data, INDENT_AMOUNT);
    _file.write(text);
    _saved_text = std::move(text);
}

std::vector<std::string> JSONEditor::_take_missing(const Value& shipped) {
    std::vector<std::string> added;
    Value completed = merge_documents(nullptr, data, shipped, &added);
    if (added.empty()) return added;
    // Must be asked before `data` is replaced, since the added members would make the dump differ.
    // If there were earlier changes, _saved_text stays as it is and they still count.
    const bool unchanged = !modified();
    data = std::move(completed);
    if (unchanged) _saved_text = dump_json(data, INDENT_AMOUNT);
    ++_revision;
    return added;
}

bool JSONEditor::modified() const {
    try {
        // Comparing texts also finds changes made inside shared containers, and a change that was
        // undone again counts as none. Each call dumps the whole document.
        return dump_json(data, INDENT_AMOUNT) != _saved_text;
    } catch (const Error&) {
        return true;  // it cannot be written, so it is not what was read; save() says why
    }
}

void JSONEditor::save_if_modified() {
    if (modified()) save();
}

void JSONEditor::_read_data() {
    Value document = _file.read();
    if (!document.is_map())
        throw TypeError(printable_text(path) + ": the top of a data file must be a map, not " + document.type_name());
    data = std::move(document);
    ++_revision;
}

void JSONEditor::set_text_members(std::vector<std::string> patterns) {
    _text_members.clear();
    for (const std::string& pattern : patterns) _text_members.push_back(split_path(pattern));
}

bool JSONEditor::_is_text_member(const std::vector<std::string>& keys) const {
    for (const auto& pattern : _text_members) {
        if (pattern.size() != keys.size()) continue;
        bool match = true;
        for (std::size_t i = 0; i < keys.size() && match; ++i) match = pattern[i] == "*" || pattern[i] == keys[i];
        if (match) return true;
    }
    return false;
}

Value JSONEditor::text_member_value(const std::string& p, const Value& val) {
    if (!val.is_text()) throw TypeError(p + " holds text, not " + val.type_name());
    require_utf8(val.as_text());
    return val;
}

Value JSONEditor::_to_iter(const Value& value, const std::string& iter_type) {
    if (value.is_list()) {
        if (iter_type != "tuple" && iter_type != "set")
            throw TypeError("unknown iteration type '" + iter_type + "'");
        ValueList items;
        for (const Value& e : value.as_list()) {
            items.push_back(_to_iter(e, iter_type));
            if (iter_type == "set") require_hashable(items.back());
        }
        return iter_type == "tuple" ? Value::tuple(std::move(items)) : Value::set(std::move(items));
    }
    if (value.is_map()) {
        ValueMap out;
        for (const auto& [k, v] : value.as_map()) out.set(k, _to_iter(v, iter_type));
        return Value::map(std::move(out));
    }
    return value;
}

Value JSONEditor::_to_correct_type(const Value& val) {
    // Checked first, so a refused value changes nothing and whatever is stored can be saved and
    // read again.
    check_nesting(0, val);
    require_utf8_texts(val);
    // Values that already carry a type are kept: only texts are read.
    if (!val.is_text()) return val.deep_copy();
    const std::string& text = val.as_text();
    // The order of the tests decides the type. A bracket anywhere means a literal, so "[0.5]" is
    // not tried as a float; after that a point anywhere means a float, so "a.b" throws and does
    // not stay a text.
    if (text.find('[') != std::string::npos || text.find('{') != std::string::npos) return read_literal(text);
    if (text == "true") return Value(true);
    if (text == "false") return Value(false);
    if (text.find('.') != std::string::npos) {
        double d = 0.0;
        if (!read_float(text, d)) throw ValueError("could not convert string to float: " + Value(text).repr());
        return Value(d);
    }
    std::u32string chars;
    // Without the empty test both loops below would run zero times and "" would become 0.
    if (text.empty() || !decode_utf8_text(text, chars)) return val;
    // A sign is not numeric, so "-5" stays a text, while "-5.0" was already read as a float above.
    for (char32_t c : chars)
        if (!unicode_is_numeric(c)) return val;
    int64_t number = 0;
    for (char32_t c : chars) {
        int digit = unicode_decimal_value(c);
        if (digit < 0) throw ValueError("invalid literal for int() with base 10: " + Value(text).repr());
        // Tested before multiplying, so the sum cannot overflow. After 922337203685477580 a digit
        // 7 just reaches the limit, as (INT64_MAX - 7) / 10 is that very number; with a digit 8
        // the bound is one lower and this throws.
        if (number > (INT64_MAX - digit) / 10) throw ValueError("integer out of range: " + text);
        number = number * 10 + digit;
    }
    return Value(static_cast<long long>(number));
}

}  // namespace vexmoro
