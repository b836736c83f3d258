#pragma once
// JSON text <-> Value. Reading keeps member order, accepts NaN/Infinity/-Infinity and lets the last
// of duplicate keys win; writing produces the data folder's byte-exact format.
#include <string>

#include "common/value.hpp"

namespace vexmoro {

// Parses a whole JSON text. Numbers without fraction or exponent become ints, the others floats.
// Malformed text throws ValueError naming line and column.
Value parse_json(const std::string& text);

// Reads and parses a file; a file that cannot be opened throws OSError.
Value read_json_file(const std::string& path);

// Writes a value as JSON: 4-space indentation, "{}"/"[]" for empty containers, ASCII only
// (\uXXXX escapes), shortest float form, NaN/Infinity words, no line break at the end.
// Tuples and sets are written as arrays.
std::string dump_json(const Value& value, int indent = 4);

// The text a value takes as a map key in a document: a text as itself, a number, boolean or none as
// JSON writes it ("1", "1.5", "true", "null"); TypeError for any other kind.
std::string json_key_text(const Value& key);

}  // namespace vexmoro
