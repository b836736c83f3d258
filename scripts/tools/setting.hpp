#pragma once
// A value read from the configuration that knows where it was read. Its typed conversions work as
// Value's, but one that does not fit names the file and the configuration path, so a person can
// mend the file: "<file>: general/camera/camera_w must be a whole number, not a list". A member
// taken from it knows its own path.
#include <cstdint>
#include <string>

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

    const std::string& file() const { return file_; }
    const std::string& path() const { return path_; }

private:
    // The conversion, or its failure (of the same kind) naming the place and what it must be.
    template <class Convert>
    decltype(auto) converted(const char* wanted, Convert convert) const;
    std::string must_be(const char* wanted) const;
    Setting member(Value value, const std::string& step) const;

    std::string file_;
    std::string path_;
};

// The setting at a configuration path of the editor's document (the document's own value). A
// missing key is a KeyError "<file>: <path>: JSON path does not exist"; a step through something
// that is not an object names it.
Setting setting_at(JSONEditor& editor, const std::string& path);

}  // namespace vexmoro
