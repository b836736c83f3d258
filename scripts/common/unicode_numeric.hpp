#pragma once
// Unicode numeric character classes (Unicode 14), for reading digit texts as integers the way the
// configuration files' owners expect: decimal digits of every script count as digits, other numeric
// characters (superscripts, fractions, Roman numerals) are numeric but not digits.
#include <string>

namespace vexmoro {

// Digit value 0-9 of a decimal digit of any script, or -1.
int unicode_decimal_value(char32_t cp);
// True for every character with a numeric value (decimal digits included).
bool unicode_is_numeric(char32_t cp);

}  // namespace vexmoro
