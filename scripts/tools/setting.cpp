/*
 * Wraps a value together with its file and slash path, so that a wrong setting is reported by its
 * place, the wanted kind and what is there instead. Each step into a map or list returns a new
 * Setting whose path is one step longer. The typed reads go through converted, which keeps the
 * kind of the failure and replaces its text. setting_at starts such a chain from an editor path
 * and, when the lookup fails, walks the path again to name the step at fault.
 */
#include "tools/setting.hpp"

#include <utility>

#include "common/formatting.hpp"
#include "common/json.hpp"
#include "tools/json_editors/json_editor.hpp"

namespace vexmoro {

namespace {

// The value as the file shows it when that is short, otherwise its kind.
std::string shown(const Value& value) {
    constexpr std::size_t kShort = 40;
    // The limit applies to the dumped text, quotes included. Lists and objects are not dumped,
    // however small they are.
    if (!value.is_sequence() && !value.is_map()) {
        const std::string text = dump_json(value);
        if (text.size() <= kShort) return text;
    }
    if (value.is_text()) return "a long string";
    if (value.is_map()) return "an object";
    return "a list";
}

}  // namespace

Setting::Setting(Value value, std::string file, std::string path)
    : Value(std::move(value)), file_(std::move(file)), path_(std::move(path)) {}

std::string Setting::where() const {
    return printable_text(file_) + (path_.empty() ? "" : ": " + printable_text(path_));
}

// Names a member that need not exist, such as a missing key.
std::string Setting::where(const std::string& step) const {
    return printable_text(file_) + ": " + printable_text(path_.empty() ? step : path_ + "/" + step);
}

std::string Setting::must_be(const std::string& wanted) const {
    return where() + " must be " + wanted + ", not " + shown(*this);
}

void Setting::refuse(const std::string& wanted) const { throw ValueError(must_be(wanted)); }

// decltype(auto) passes a reference through, so as_text and as_list give the stored value and not
// a copy. The lambdas call Value's methods by qualified name, because a plain as_int() would find
// Setting's own and recurse without end.
template <class Convert>
decltype(auto) Setting::converted(const char* wanted, Convert convert) const {
    try {
        return convert();
    } catch (const TypeError&) {
        throw TypeError(must_be(wanted));
    } catch (const ValueError&) {
        throw ValueError(must_be(wanted));
    }
}

bool Setting::as_bool() const {
    return converted("true or false", [this] { return Value::as_bool(); });
}

int64_t Setting::as_int() const {
    return converted("a whole number", [this] { return Value::as_int(); });
}

double Setting::as_float() const {
    return converted("a number", [this] { return Value::as_float(); });
}

const std::string& Setting::as_text() const {
    return converted("a string", [this]() -> const std::string& { return Value::as_text(); });
}

ValueList& Setting::as_list() {
    return converted("a list", [this]() -> ValueList& { return Value::as_list(); });
}

const ValueList& Setting::as_list() const {
    return converted("a list", [this]() -> const ValueList& { return Value::as_list(); });
}

ValueMap& Setting::as_map() {
    return converted("an object", [this]() -> ValueMap& { return Value::as_map(); });
}

const ValueMap& Setting::as_map() const {
    return converted("an object", [this]() -> const ValueMap& { return Value::as_map(); });
}

bool Setting::contains(const std::string& key) const {
    return converted("an object or a list", [&] { return Value::contains(key); });
}

std::size_t Setting::size() const {
    return converted("an object, a list or a string", [this] { return Value::size(); });
}

int64_t Setting::as_int_in(int64_t low, int64_t high) const {
    const int64_t value = as_int();
    if (value < low || value > high)
        throw ValueError(must_be("a whole number from " + std::to_string(low) + " to " + std::to_string(high)));
    return value;
}

Setting Setting::member(Value value, const std::string& step) const {
    // An element's step is its index, so the first element of the list at "a/b" is named "a/b/0".
    return Setting(std::move(value), file_, path_.empty() ? step : path_ + "/" + step);
}

Setting Setting::operator[](const std::string& key) const {
    const Value* found = as_map().find(key);
    if (!found) throw KeyError(where(key) + " is missing");
    return member(*found, key);
}

std::vector<std::pair<std::string, Setting>> Setting::members() const {
    std::vector<std::pair<std::string, Setting>> out;
    for (const auto& [key, value] : as_map()) out.emplace_back(key, member(value, key));
    return out;
}

std::vector<Setting> Setting::elements() const {
    std::vector<Setting> out;
    std::size_t index = 0;
    for (const Value& value : as_list()) out.push_back(member(value, std::to_string(index++)));
    return out;
}

Setting Setting::operator[](std::size_t index) const {
    const ValueList& items = as_list();
    if (index >= items.size())
        throw IndexError(where() + " has no element " + std::to_string(index) + " (it has " +
                         std::to_string(items.size()) + ")");
    return member(items[index], std::to_string(index));
}

Setting setting_at(JSONEditor& editor, const std::string& path) {
    try {
        return Setting(editor.get_data(path), editor.get_path(), path);
    } catch (const Error& e) {
        // Failures other than a missing key or a wrong kind pass through unchanged.
        if (!dynamic_cast<const KeyError*>(&e) && !dynamic_cast<const TypeError*>(&e)) throw;
        // A step of the path that is not an object is named, and so are the file and the path
        // of a key that is missing from an object.
        const std::vector<std::string> keys = JSONEditor::split_path(path);
        Value node = editor.get_all_data();
        std::string walked;
        // The last key is left out, since its value need not be an object.
        for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
            const Value* next = node.as_map().find(keys[i]);
            // A missing step ends the walk, and the KeyError below reports the full path.
            if (!next) break;
            walked += (i ? "/" : "") + keys[i];
            // as_map is called here for its failure: for "a/b/c" with a number at "a/b" it throws
            // a TypeError naming the file and "a/b", whichever of the two errors came in.
            if (!next->is_map()) Setting(*next, editor.get_path(), walked).as_map();
            node = *next;
        }
        // Reached when the walk met no step of a wrong kind. The empty value only serves to build
        // the text of file and path.
        if (dynamic_cast<const KeyError*>(&e))
            throw KeyError(Setting(Value(), editor.get_path(), path).where() + ": " + e.what());
        throw;
    }
}

}  // namespace vexmoro
