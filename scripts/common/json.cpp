#include "common/json.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/file_kind.hpp"
#include "common/formatting.hpp"
#include "common/nesting.hpp"
#include "common/utf8.hpp"

namespace vexmoro {

namespace {

std::string line_and_column(const std::string& text, std::size_t offset) {
    if (offset > text.size()) offset = text.size();
    std::size_t line = 1, line_start = 0;
    for (std::size_t k = 0; k < offset; ++k)
        if (text[k] == '\n') {
            ++line;
            line_start = k + 1;
        }
    return "line " + std::to_string(line) + " column " + std::to_string(offset - line_start + 1) +
           " (char " + std::to_string(offset) + ")";
}

// nlohmann-json refuses the NaN/Infinity words and numbers too large for a double, so before
// parsing each of them (outside strings) is swapped for a string token of the same length; the SAX
// handler knows those strings by their order among all string tokens and turns them back into
// numbers. Equal lengths keep error positions true.
struct Placeholder {
    std::size_t ordinal;  // index among all string tokens (keys and values)
    std::size_t offset;   // byte offset in the text
    double value;
};

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool in_number(char c) { return is_digit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; }

// JSON's number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(const std::string& t, bool& integral) {
    std::size_t i = 0, n = t.size();
    auto digits = [&] {
        std::size_t start = i;
        while (i < n && is_digit(t[i])) ++i;
        return i > start;
    };
    if (i < n && t[i] == '-') ++i;
    if (i < n && t[i] == '0') ++i;
    else if (!digits()) return false;
    integral = true;
    if (i < n && t[i] == '.') {
        ++i;
        integral = false;
        if (!digits()) return false;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        integral = false;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == n;
}

// One pass over the text outside strings, before the library parses it: swaps the tokens it
// refuses for placeholders, refuses integers that do not fit in 64 bits (never turned into floats)
// and nesting deeper than the limit, both with their place.
class Prescan {
public:
    explicit Prescan(const std::string& text) : text_(text), out_(text) {}

    std::string run(std::vector<Placeholder>& placeholders) {
        const std::size_t n = text_.size();
        std::size_t strings = 0;
        std::size_t depth = 0;
        std::size_t i = 0;
        while (i < n) {
            const char c = text_[i];
            if (c == '"') {
                ++strings;
                ++i;
                while (i < n && text_[i] != '"') i += text_[i] == '\\' ? 2 : 1;
                ++i;
            } else if (c == '[' || c == '{') {
                if (++depth > MAX_NESTING) refuse(too_deep_message(), i);
                ++i;
            } else if (c == ']' || c == '}') {
                if (depth > 0) --depth;
                ++i;
            } else if (is_alpha(c) && (i == 0 || !is_alpha(text_[i - 1]))) {
                i = word(i, strings, placeholders);
            } else if ((c == '-' || is_digit(c)) && (i == 0 || !(in_number(text_[i - 1]) || is_alpha(text_[i - 1])))) {
                i = number(i, strings, placeholders);
            } else {
                ++i;
            }
        }
        return out_;
    }

private:
    [[noreturn]] void refuse(const std::string& what, std::size_t offset) const {
        throw ValueError(what + ": " + line_and_column(text_, offset));
    }

    void swap_for_placeholder(std::size_t start, std::size_t length, double value, std::size_t& strings,
                              std::vector<Placeholder>& placeholders) {
        out_.replace(start, length, "\"" + std::string(length - 2, 'a') + "\"");
        placeholders.push_back({strings, start, value});
        ++strings;
    }

    // NaN, Infinity and -Infinity; any other word is left to the parser.
    std::size_t word(std::size_t i, std::size_t& strings, std::vector<Placeholder>& placeholders) {
        std::size_t j = i;
        while (j < text_.size() && is_alpha(text_[j])) ++j;
        const std::string w = text_.substr(i, j - i);
        if (w == "NaN") {
            swap_for_placeholder(i, j - i, std::numeric_limits<double>::quiet_NaN(), strings, placeholders);
        } else if (w == "Infinity") {
            const bool negative = i > 0 && text_[i - 1] == '-';
            const std::size_t start = negative ? i - 1 : i;
            const double inf = std::numeric_limits<double>::infinity();
            swap_for_placeholder(start, j - start, negative ? -inf : inf, strings, placeholders);
        }
        return j;
    }

    // A number too large for a double reads as an infinity; an integer beyond 64 bits is refused.
    // Malformed numbers are left to the parser, which names them.
    std::size_t number(std::size_t i, std::size_t& strings, std::vector<Placeholder>& placeholders) {
        std::size_t j = i;
        while (j < text_.size() && in_number(text_[j])) ++j;
        const std::string token = text_.substr(i, j - i);
        bool integral = false;
        if (!is_json_number(token, integral)) return j;
        if (integral) {
            long long v = 0;
            if (std::from_chars(token.data(), token.data() + token.size(), v).ec == std::errc::result_out_of_range)
                refuse("integer " + token + " does not fit in 64 bits", i);
            return j;
        }
        const double v = read_decimal(token);
        if (std::isinf(v)) swap_for_placeholder(i, j - i, v, strings, placeholders);
        return j;
    }

    const std::string& text_;
    std::string out_;
};

class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    ValueBuilder(const std::string& text, const std::vector<Placeholder>& placeholders)
        : text_(text), placeholders_(placeholders) {}

    Value result;

    bool null() override { return put(Value()); }
    bool boolean(bool b) override { return put(Value(b)); }
    bool number_integer(number_integer_t v) override { return put(Value(static_cast<long long>(v))); }
    bool number_unsigned(number_unsigned_t v) override {
        // The prescan refused every integer beyond the signed 64-bit range.
        if (v > static_cast<number_unsigned_t>(std::numeric_limits<long long>::max()))
            throw ValueError("integer " + std::to_string(v) + " does not fit in 64 bits");
        return put(Value(static_cast<long long>(v)));
    }
    bool number_float(number_float_t v, const string_t&) override { return put(Value(static_cast<double>(v))); }
    bool string(string_t& s) override {
        if (const Placeholder* p = placeholder()) return put(Value(p->value));
        return put(Value(std::move(s)));
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        Value m = Value::map();
        if (!put(m)) return false;
        stack_.push_back({m, ""});
        return true;
    }
    bool key(string_t& k) override {
        if (const Placeholder* p = placeholder())
            throw ValueError("Expecting property name enclosed in double quotes: " +
                             line_and_column(text_, p->offset));
        stack_.back().key = std::move(k);
        return true;
    }
    bool end_object() override {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        Value l = Value::list();
        if (!put(l)) return false;
        stack_.push_back({l, ""});
        return true;
    }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        // Keep the library's reason, drop its prefix and the echo of the last token.
        std::string reason = ex.what();
        std::size_t colon = reason.find(": ", reason.find("column"));
        if (colon != std::string::npos) reason = reason.substr(colon + 2);
        std::size_t last = reason.find("; last read");
        if (last != std::string::npos) reason = reason.substr(0, last);
        std::size_t offset = position > 0 ? position - 1 : 0;
        throw ValueError("Invalid JSON, " + reason + ": " + line_and_column(text_, offset));
    }

private:
    struct Frame {
        Value container;
        std::string key;
    };

    const Placeholder* placeholder() {
        std::size_t ordinal = strings_++;
        while (next_ < placeholders_.size() && placeholders_[next_].ordinal < ordinal) ++next_;
        if (next_ < placeholders_.size() && placeholders_[next_].ordinal == ordinal) return &placeholders_[next_];
        return nullptr;
    }

    bool put(Value v) {
        if (stack_.empty()) {
            result = std::move(v);
            return true;
        }
        Frame& top = stack_.back();
        if (top.container.is_map())
            top.container.as_map().set(top.key, std::move(v));  // a repeated key keeps its place, takes the last value
        else
            top.container.as_list().push_back(std::move(v));
        return true;
    }

    const std::string& text_;
    const std::vector<Placeholder>& placeholders_;
    std::vector<Frame> stack_;
    std::size_t strings_ = 0;
    std::size_t next_ = 0;
};

void append_hex4(std::string& out, unsigned v) {
    static const char* digits = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(v >> shift) & 0xF];
}

void write_text(std::string& out, const std::string& s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20 || c == 0x7F)
                        append_hex4(out, c);
                    else
                        out += static_cast<char>(c);
            }
            continue;
        }
        char32_t cp = 0;
        if (!decode_utf8_char(s, i, cp)) require_utf8(s);  // refuses, naming the bad byte
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            append_hex4(out, 0xD800 + (cp >> 10));
            append_hex4(out, 0xDC00 + (cp & 0x3FF));
        } else {
            append_hex4(out, cp);
        }
    }
    out += '"';
}

// An empty container as its two brackets; otherwise each item on a line of its own, one level
// deeper, all but the last followed by ",", and the closing bracket at the opening line's level.
template <typename Items, typename WriteItem>
void write_container(std::string& out, char open, char close, const Items& items, int indent, int level,
                     WriteItem write_item) {
    out += open;
    if (!items.empty()) {
        const std::string inner(static_cast<std::size_t>(indent * (level + 1)), ' ');
        out += '\n';
        std::size_t k = 0;
        for (const auto& item : items) {
            out += inner;
            write_item(item);
            out += ++k < items.size() ? ",\n" : "\n";
        }
        out.append(static_cast<std::size_t>(indent * level), ' ');
    }
    out += close;
}

void write_value(std::string& out, const Value& v, int indent, int level) {
    // Nothing is written that the reader would refuse; a value that holds itself ends here too.
    if ((v.is_map() || v.is_sequence()) && static_cast<std::size_t>(level) >= MAX_NESTING)
        throw ValueError("cannot write a value with " + too_deep_message());
    switch (v.kind()) {
        case Value::Kind::None: out += "null"; return;
        case Value::Kind::Bool: out += v.as_bool() ? "true" : "false"; return;
        case Value::Kind::Int: out += format_int(v.as_int()); return;
        case Value::Kind::Float: out += format_float_json(v.as_float()); return;
        case Value::Kind::Text: write_text(out, v.as_text()); return;
        case Value::Kind::List:
        case Value::Kind::Tuple:
        case Value::Kind::Set:
            write_container(out, '[', ']', v.as_list(), indent, level,
                            [&](const Value& item) { write_value(out, item, indent, level + 1); });
            return;
        case Value::Kind::Map:
            write_container(out, '{', '}', v.as_map(), indent, level, [&](const ValueMap::Entry& member) {
                write_text(out, member.first);
                out += ": ";
                write_value(out, member.second, indent, level + 1);
            });
            return;
    }
}

}  // namespace

Value parse_json(const std::string& text) {
    std::vector<Placeholder> placeholders;
    std::string masked = Prescan(text).run(placeholders);
    ValueBuilder builder(text, placeholders);
    nlohmann::json::sax_parse(masked, &builder, nlohmann::json::input_format_t::json, true);
    return builder.result;
}

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// "Cannot <verb> <path>: <why>", the path as a terminal may show it (a folder's name can hold anything).
OSError cannot(const char* verb, const std::string& path, const std::string& why) {
    return OSError(std::string("Cannot ") + verb + " " + printable_text(path) + ": " + why);
}

OSError not_regular(const std::string& path, mode_t mode) {
    return cannot("read", path, "it is " + special_file_kind(mode) + ", not a regular file");
}

OSError too_large(const std::string& path, std::size_t most_bytes) {
    return cannot("read", path, "it holds more than the " + std::to_string(most_bytes >> 20) +
                                    " MiB a data file may hold");
}

}  // namespace

std::optional<std::string> read_data_file(const std::string& path, std::size_t most_bytes) {
    // What is no regular file is not even opened (opening a device can do something of its own).
    // The path may change before the open, so the checks that hold are those on the file opened.
    struct stat seen {};
    if (::stat(path.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode)) throw not_regular(path, seen.st_mode);
    // O_NONBLOCK: opening a FIFO that took its place meanwhile does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw cannot("open", path, std::strerror(errno));
    }
    const Descriptor file(fd);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) throw cannot("read", path, std::strerror(errno));
    if (!S_ISREG(status.st_mode)) throw not_regular(path, status.st_mode);
    if (static_cast<unsigned long long>(status.st_size) > most_bytes) throw too_large(path, most_bytes);
    // Read to the end, not to the size seen: a file written meanwhile may have grown past the limit.
    std::string text(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (used > most_bytes) throw too_large(path, most_bytes);
            text.resize(std::min(text.size() * 2, most_bytes + 1));
        }
        const ssize_t n = ::read(file.get(), text.data() + used, text.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw cannot("read", path, std::strerror(errno));
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    text.resize(used);
    return text;
}

Value read_json_file(const std::string& path) {
    const std::optional<std::string> text = read_data_file(path);
    if (!text) throw cannot("open", path, std::strerror(ENOENT));
    try {
        return parse_json(*text);
    } catch (const ValueError& e) {
        throw ValueError(printable_text(path) + ": " + e.what());  // say which of the data files it is
    }
}

std::string json_key_text(const Value& key) {
    switch (key.kind()) {
        case Value::Kind::Text: return key.as_text();
        case Value::Kind::Int: return format_int(key.as_int());
        case Value::Kind::Float: return format_float_json(key.as_float());
        case Value::Kind::Bool: return key.as_bool() ? "true" : "false";
        case Value::Kind::None: return "null";
        default: throw TypeError(std::string("keys must be str, int, float, bool or None, not ") + key.type_name());
    }
}

std::string dump_json(const Value& value, int indent) {
    std::string out;
    write_value(out, value, indent, 0);
    return out;
}

}  // namespace vexmoro
