#pragma once
// UTF-8, strictly: every text the system stores or writes must be valid UTF-8, because the saved
// files escape each character and the reader refuses anything else. Overlong forms, encoded
// surrogate halves, code points beyond U+10FFFF, stray and missing continuation bytes are invalid.
#include <cstddef>
#include <string>

#include "common/value.hpp"

namespace vexmoro {

// Decodes the character at text[i] and moves i past it; false (i unchanged) when it is malformed.
bool decode_utf8_char(const std::string& text, std::size_t& i, char32_t& cp);
// Decodes a whole text; false when it is not valid UTF-8.
bool decode_utf8_text(const std::string& text, std::u32string& out);
void append_utf8(std::string& out, char32_t cp);

// Whether a whole text is valid UTF-8.
bool is_utf8(const std::string& text);
// ValueError "text is not valid UTF-8 (byte 0xff at offset 3)" for an invalid text.
void require_utf8(const std::string& text);
// The same for every text and map key inside a value (which must be within the nesting limit).
void require_utf8_texts(const Value& value);

}  // namespace vexmoro
