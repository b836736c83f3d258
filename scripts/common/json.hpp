#pragma once
// JSON text <-> Value. Reading keeps member order, accepts NaN/Infinity/-Infinity and lets the last
// of duplicate keys win; writing produces the data folder's byte-exact format.
#include <cstddef>
#include <optional>
#include <string>

#include "common/value.hpp"

namespace vexmoro {

// Parses a whole JSON text. Numbers without fraction or exponent become ints, the others floats.
// Malformed text throws ValueError naming line and column.
Value parse_json(const std::string& text);

// The largest data file read. The program's own files hold a few kilobytes (the largest shipped
// one 40 KB, a recorded gesture's trace 1 KB) and a person's edits leave them that size; 64 MiB is
// over a thousand times that, yet the document read from it stays within a few gigabytes even when
// the file is nothing but one-digit numbers.
constexpr std::size_t MAX_DATA_FILE_BYTES = std::size_t{64} << 20;

// The whole content of a data file, nullopt when nothing is there. Anything but a regular file,
// and a file of more than `most_bytes` (MAX_DATA_FILE_BYTES unless the caller reads larger files,
// such as models), is refused with OSError "Cannot read <path>: ..." before it is read: what the
// path names is looked at before it is opened, and the file opened (without waiting, so a FIFO or
// a device never holds the program) once more. A file that cannot be opened for another reason is
// OSError "Cannot open <path>: <reason>".
std::optional<std::string> read_data_file(const std::string& path, std::size_t most_bytes = MAX_DATA_FILE_BYTES);

// Reads (as read_data_file; OSError "Cannot open" when nothing is there) and parses a data file.
Value read_json_file(const std::string& path);

// Writes a value as JSON: 4-space indentation, "{}"/"[]" for empty containers, ASCII only
// (\uXXXX escapes), shortest float form, NaN/Infinity words, no line break at the end.
// Tuples and sets are written as arrays.
std::string dump_json(const Value& value, int indent = 4);

// The text a value takes as a map key in a document: a text as itself, a number, boolean or none as
// JSON writes it ("1", "1.5", "true", "null"); TypeError for any other kind.
std::string json_key_text(const Value& key);

}  // namespace vexmoro
