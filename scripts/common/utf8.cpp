/*
 * Decodes, encodes and checks UTF-8. decode_utf8_char() holds the validity rules; the whole-text
 * functions step through a text with it, relying on it to advance the index on success and leave
 * it alone on failure. require_utf8_texts() carries the check into nested values.
 */
#include "common/utf8.hpp"

#include <cstdio>

namespace vexmoro {

// i must be below text.size(). cp and i are written only once the whole character has passed.
bool decode_utf8_char(const std::string& text, std::size_t& i, char32_t& cp) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        cp = lead;
        ++i;
        return true;
    }
    std::size_t extra = 0;
    char32_t smallest = 0;  // anything below is an overlong form
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        smallest = 0x10000;
    } else {
        return false;  // a continuation byte, C0/C1 (always overlong) or F5..FF
    }
    // The lead byte counts too: with extra 2, two bytes left are one short.
    if (text.size() - i <= extra) return false;
    // The longer the form, the fewer payload bits its lead has: 5, 4 or 3. For E2 82 AC the value
    // goes 0x2, 0x82, 0x20AC.
    char32_t value = lead & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        const unsigned char b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        value = (value << 6) | (b & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    cp = value;
    i += extra + 1;
    return true;
}

bool decode_utf8_text(const std::string& text, std::u32string& out) {
    // On failure out keeps the characters decoded before the bad one.
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        if (!decode_utf8_char(text, i, cp)) return false;
        out.push_back(cp);
    }
    return true;
}

// Writes the shortest form but does not check cp, so the caller must pass a code point up to
// 0x10FFFF that is no surrogate half.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        if (!decode_utf8_char(text, i, cp)) return false;
    }
    return true;
}

void require_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        if (decode_utf8_char(text, i, cp)) continue;
        char where[64];
        // The failed decode left i on the first byte of the bad character, so that is what gets
        // reported.
        std::snprintf(where, sizeof where, "byte 0x%02x at offset %zu", static_cast<unsigned char>(text[i]), i);
        throw ValueError(std::string("text is not valid UTF-8 (") + where + ")");
    }
}

void require_utf8_texts(const Value& value) {
    if (value.is_text()) {
        require_utf8(value.as_text());
    } else if (value.is_map()) {
        for (const auto& [key, member] : value.as_map()) {
            require_utf8(key);
            require_utf8_texts(member);
        }
    } else if (value.is_sequence()) {
        for (const Value& item : value.as_list()) require_utf8_texts(item);
    }
}

}  // namespace vexmoro
