#include "common/formatting.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "common/errors.hpp"
#include "common/utf8.hpp"

namespace vexmoro {

namespace {

std::string format_finite(double value) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    // sci looks like "-1.2345e+05" or "1e-05"
    std::size_t e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    int exponent = std::atoi(sci.c_str() + e + 1);
    bool negative = !mantissa.empty() && mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    std::string out = negative ? "-" : "";
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        } else if (static_cast<int>(digits.size()) <= exponent + 1) {
            out += digits + std::string(static_cast<std::size_t>(exponent + 1 - static_cast<int>(digits.size())), '0') + ".0";
        } else {
            out += digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                   digits.substr(static_cast<std::size_t>(exponent + 1));
        }
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + ebuf;
}

}  // namespace

std::string format_float(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return format_finite(value);
}

std::string format_float_json(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return format_finite(value);
}

std::string format_int(int64_t value) { return std::to_string(value); }

std::string format_bool(bool value) { return value ? "True" : "False"; }

double py_round(double value) { return std::nearbyint(value); }

double py_round(double value, int ndigits) {
    if (!std::isfinite(value)) return value;
    if (ndigits < 0) {
        double scale = std::pow(10.0, -ndigits);
        return std::nearbyint(value / scale) * scale;
    }
    // glibc prints the exact binary value rounded half to even, which is what Python's round does.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", ndigits, value);
    return std::strtod(buf, nullptr);
}

namespace {

// Whether a decimal text beyond a double's range is too large rather than too small: the place of
// its first significant digit, exponent included, lies above the units.
bool beyond_largest(const std::string& text) {
    const std::size_t e = text.find_first_of("eE");
    long long exponent = 0;
    if (e != std::string::npos) {
        std::size_t start = e + 1 + (e + 1 < text.size() && text[e + 1] == '+' ? 1 : 0);
        auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), exponent);
        (void)end;
        if (error == std::errc::result_out_of_range) exponent = text[start] == '-' ? -(1LL << 60) : (1LL << 60);
    }
    const std::string mantissa = text.substr(0, e);
    const std::size_t dot = mantissa.find('.');
    const std::string whole = mantissa.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : mantissa.substr(dot + 1);
    const std::size_t first = whole.find_first_of("123456789");
    long long place = 0;
    if (first != std::string::npos) {
        place = static_cast<long long>(whole.size() - first) - 1;
    } else {
        const std::size_t in_fraction = fraction.find_first_of("123456789");
        if (in_fraction == std::string::npos) return false;  // zero
        place = -static_cast<long long>(in_fraction) - 1;
    }
    return place + exponent > 0;
}

// Truncated toward zero and checked against [low, high]; both bounds are exact doubles.
double truncated_in_range(double value, double low, double high) {
    if (!std::isfinite(value)) throw ValueError("cannot convert float " + format_float(value) + " to integer");
    const double whole = std::trunc(value);
    if (whole < low || whole > high)
        throw ValueError("float " + format_float(value) + " is out of range for an integer");
    return whole;
}

}  // namespace

double read_decimal(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    const bool whole_text = end == digits.data() + digits.size();
    if (error == std::errc::result_out_of_range && whole_text) {
        value = beyond_largest(digits) ? HUGE_VAL : 0.0;
    } else if (error != std::errc() || !whole_text || digits.empty() || digits[0] == '-' || digits[0] == '+') {
        throw ValueError("could not convert string to float: " + repr_text(text));
    }
    return negative ? -value : value;
}

int64_t float_to_int64(double value) {
    // 2^63 is exact as a double, INT64_MAX is not: the top bound is the largest double below 2^63.
    return static_cast<int64_t>(truncated_in_range(value, -9223372036854775808.0, 9223372036854774784.0));
}

int float_to_int(double value) {
    return static_cast<int>(truncated_in_range(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

namespace {

// "\x1b" for a character (or a stray byte) below 0x100, "\u202e" above, as Python writes them.
void append_code_escape(std::string& out, char32_t code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, code < 0x100 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(code));
    out += buf;
}

// The characters beyond ASCII that move text about or end a line on a terminal: the C1 controls
// (0x9b starts a control sequence, U+0085 a line), the bidirectional marks, embeddings, overrides
// and isolates (U+202E shows what follows backwards), and the line and paragraph separators.
bool acts_on_terminal(char32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// Appends `text` with what a terminal would act on written as escapes; `quote` (0 for none) and
// the backslash are escaped too when the text is shown quoted.
void append_escaped(std::string& out, const std::string& text, char quote) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            if (quote && (c == '\\' || c == static_cast<unsigned char>(quote))) {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\t') out += "\\t";
            else if (c < 0x20 || c == 0x7f) append_code_escape(out, c);
            else out += static_cast<char>(c);
            continue;
        }
        const std::size_t start = i;
        char32_t cp = 0;
        if (!decode_utf8_char(text, i, cp)) {
            append_code_escape(out, c);  // a byte of no character: shown as the byte it is
            ++i;
        } else if (acts_on_terminal(cp)) {
            append_code_escape(out, cp);
        } else {
            out.append(text, start, i - start);
        }
    }
}

}  // namespace

std::string printable_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text, 0);
    return out;
}

std::string repr_text(const std::string& text) {
    bool has_single = text.find('\'') != std::string::npos;
    bool has_double = text.find('"') != std::string::npos;
    char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, quote);
    out.reserve(text.size() + 2);
    append_escaped(out, text, quote);
    out += quote;
    return out;
}

}  // namespace vexmoro
