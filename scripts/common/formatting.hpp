#pragma once
// Number and text formatting the way Python prints them, since saved files and console lines
// must match byte for byte.
#include <cstdint>
#include <string>

namespace vexmoro {

// repr()/str() of a float: shortest round-trip digits, positional for exponents -4..15
// ("2.0", "0.0001", "1e-05", "1e+16", "inf", "nan").
std::string format_float(double value);
// Same digits, with JSON's words for numbers that are not finite (NaN, Infinity, -Infinity).
std::string format_float_json(double value);
std::string format_int(int64_t value);
std::string format_bool(bool value);  // "True" / "False"

// Python's round(): half to even.
double py_round(double value);
// Python's round(x, ndigits).
double py_round(double value, int ndigits);

// A decimal number text (an optional sign, digits with an optional "." and fraction, an optional
// exponent), read the same in every locale: the preview window's toolkit sets the process's locale
// from the user's environment, after which strtod stops at the "." in some languages. Beyond a
// double's range it reads as an infinity of its sign, or as zero when too small. ValueError for any
// other text.
double read_decimal(const std::string& text);

// Python's int() of a float: truncated toward zero. ValueError when the number is not finite or
// the result does not fit in 64 bits (the cast alone would be undefined there).
int64_t float_to_int64(double value);
// The same for numbers held as int (pixel positions, screen coordinates): ValueError beyond its range.
int float_to_int(double value);

// Python's repr() of a text: single quotes unless the text holds a single quote and no double quote.
// What a terminal would act on is escaped as in printable_text.
std::string repr_text(const std::string& text);

// The text for a line that shows outside input (a path, an argument, a name from a data file), with
// what a terminal would act on written as escapes: C0 controls and DEL ("\n", "\t", "\x1b"), C1
// controls ("\x9b"), bidirectional marks, overrides and isolates and the line and paragraph separators
// ("\u202e", "\u2028"), and each byte that is not part of valid UTF-8 ("\xff"). All else stays as it is.
std::string printable_text(const std::string& text);

}  // namespace vexmoro
