#pragma once
// Reader of the literal notation used for value coercion: Python's literal syntax for texts,
// numbers, True/False/None, lists, tuples, sets ("set()" for the empty one) and maps.
#include <string>

#include "common/value.hpp"

namespace vexmoro {

// Reads one literal. The expression must start at the first character (a leading blank or tab is
// refused). Failures:
//  - SyntaxError: the text is not an expression at all ("[1, 2", "a b", " [1]");
//  - ValueError: an expression that is not a literal (names such as true/null/inf, calls other
//    than set(), operators, bytes, complex numbers, integers beyond 64 bits);
//  - TypeError: a list, map or set used as a map key or set element.
// Map keys that are numbers, booleans or None become the texts JSON would write for them
// ("1", "1.5", "true", "null"), since documents only have text keys.
Value read_literal(const std::string& text);

}  // namespace vexmoro
