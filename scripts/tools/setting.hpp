#pragma once
// A value read from a data file that knows where it was read. Its typed conversions work as
// Value's, but one that does not fit names the file and the path in it, so a person can mend the
// file: "<file>: general/camera/camera_w must be a whole number, not a list". A member taken from
// it knows its own path. The whole document is the setting of the empty path.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/value.hpp"

namespace vexmoro {

class JSONEditor;

class Setting : public Value {
public:
    Setting(Value value, std::string file, std::string path);

    bool as_bool() const;
    int64_t as_int() const;
    double as_float() const;
    const std::string& as_text() const;
    ValueList& as_list();
    const ValueList& as_list() const;
    ValueMap& as_map();
    const ValueMap& as_map() const;
    bool contains(const std::string& key) const;
    std::size_t size() const;

    // A member of a map or an element of a list, with its path. KeyError or IndexError naming the
    // place when there is none.
    Setting operator[](const std::string& key) const;
    Setting operator[](std::size_t index) const;
    // The members of a map, and the elements of a list (tuple or set), each with its path.
    std::vector<std::pair<std::string, Setting>> members() const;
    std::vector<Setting> elements() const;
    // A whole number within [low, high]; ValueError naming the place and the range otherwise.
    int64_t as_int_in(int64_t low, int64_t high) const;
    // Refuses a value of the right kind but not one of those that fit: ValueError "<file>: <path>
    // must be <wanted>, not <the value>".
    [[noreturn]] void refuse(const std::string& wanted) const;

    const std::string& file() const { return file_; }
    const std::string& path() const { return path_; }
    // "<file>: <path>" (the file alone for the whole document) as a refusal begins, with what a
    // terminal would act on escaped: a key of the file may hold anything.
    std::string where() const;
    // The same for a place below this one, `step` a member's key or "key/key".
    std::string where(const std::string& step) const;

private:
    // The conversion, or its failure (of the same kind) naming the place and what it must be.
    template <class Convert>
    decltype(auto) converted(const char* wanted, Convert convert) const;
    std::string must_be(const std::string& wanted) const;
    Setting member(Value value, const std::string& step) const;

    std::string file_;
    std::string path_;
};

// The setting at a configuration path of the editor's document (the document's own value). A
// missing key is a KeyError "<file>: <path>: JSON path does not exist"; a step through something
// that is not an object names it.
Setting setting_at(JSONEditor& editor, const std::string& path);

}  // namespace vexmoro
