#include "gesture_event_handlers/pattern_substitution.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cctype>
#include <new>
#include <vector>

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "common/utf8.hpp"

namespace vexmoro {

namespace {

std::string pcre2_message(int code) {
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer);
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One piece of an expanded template: literal text, or a group to insert.
struct Piece {
    std::string text;
    int group = -1;
};

class TemplateReader {
public:
    TemplateReader(const std::string& text, const pcre2_code* code) : t_(text), code_(code) {}

    std::vector<Piece> read() {
        uint32_t groups = 0;
        pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &groups);
        groups_ = static_cast<int>(groups);
        while (i_ < t_.size()) {
            const char c = t_[i_++];
            if (c != '\\') {
                literal_ += c;
                continue;
            }
            escape();
        }
        flush();
        return std::move(pieces_);
    }

private:
    void escape() {
        if (i_ >= t_.size()) throw ValueError("bad escape (end of pattern) at position " + std::to_string(i_ - 1));
        const std::size_t at = i_ - 1;
        const char c = t_[i_++];
        if (c == 'g') return named_group(at);
        if (c == '0') return octal_from_zero();
        if (is_digit(c)) return numbered_group_or_octal(c, at);
        static const std::string escapes = "abfnrtv\\";
        static const char values[] = {'\a', '\b', '\f', '\n', '\r', '\t', '\v', '\\'};
        if (auto p = escapes.find(c); p != std::string::npos) {
            literal_ += values[p];
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            throw ValueError(std::string("bad escape \\") + c + " at position " + std::to_string(at));
        } else {
            literal_ += '\\';
            literal_ += c;
        }
    }

    void named_group(std::size_t at) {
        if (i_ >= t_.size() || t_[i_] != '<') throw ValueError("missing < at position " + std::to_string(i_));
        const std::size_t close = t_.find('>', i_ + 1);
        if (close == std::string::npos) throw ValueError("missing >, unterminated name at position " + std::to_string(i_ + 1));
        const std::string name = t_.substr(i_ + 1, close - i_ - 1);
        i_ = close + 1;
        if (name.empty()) throw ValueError("missing group name at position " + std::to_string(at + 3));
        if (std::all_of(name.begin(), name.end(), is_digit)) {
            add_group(std::stoi(name.size() > 9 ? std::string("999999999") : name), at);
            return;
        }
        const int number = pcre2_substring_number_from_name(code_, reinterpret_cast<PCRE2_SPTR>(name.c_str()));
        if (number < 0) throw ValueError("unknown group name '" + name + "'");
        add_group(number, at);
    }

    void octal_from_zero() {
        int value = 0;
        for (int n = 0; n < 2 && i_ < t_.size() && is_octal(t_[i_]); ++n) value = value * 8 + (t_[i_++] - '0');
        append_utf8(literal_, static_cast<char32_t>(value));
    }

    void numbered_group_or_octal(char first, std::size_t at) {
        std::string digits(1, first);
        if (i_ < t_.size() && is_digit(t_[i_])) {
            digits += t_[i_++];
            if (is_octal(digits[0]) && is_octal(digits[1]) && i_ < t_.size() && is_octal(t_[i_])) {
                digits += t_[i_++];
                const int value = std::stoi(digits, nullptr, 8);
                if (value > 0377)
                    throw ValueError("octal escape value \\" + digits + " outside of range 0-0o377 at position " +
                                     std::to_string(at));
                append_utf8(literal_, static_cast<char32_t>(value));
                return;
            }
        }
        add_group(std::stoi(digits), at);
    }

    void add_group(int number, std::size_t at) {
        if (number > groups_) throw ValueError("invalid group reference " + std::to_string(number) + " at position " + std::to_string(at + 1));
        flush();
        pieces_.push_back(Piece{"", number});
    }

    void flush() {
        if (!literal_.empty()) pieces_.push_back(Piece{std::move(literal_), -1});
        literal_.clear();
    }

    const std::string& t_;
    const pcre2_code* code_;
    std::size_t i_ = 0;
    int groups_ = 0;
    std::string literal_;
    std::vector<Piece> pieces_;
};

// Length of the UTF-8 character that starts at `at` (1 for a stray byte).
std::size_t character_length(const std::string& text, std::size_t at) {
    std::size_t next = at;
    char32_t cp;
    return decode_utf8_char(text, next, cp) ? next - at : 1;
}

// Start positions tried per call of pcre2_match: PCRE2 bounds each position by the match limit,
// not the call, so the deadline is looked at after at most this many bytes of start positions.
constexpr std::size_t kSearchWindow = 32;

// \G and the backtracking verbs (*COMMIT), (*SKIP)... depend on where a call starts its search, so
// a pattern that may hold them (or text that looks so) searches the rest of the subject in one call.
bool searches_in_windows(const std::string& pattern) {
    return pattern.find("(*") == std::string::npos && pattern.find("\\G") == std::string::npos;
}

// The first character boundary at or after `at` in valid UTF-8.
std::size_t boundary_from(const std::string& text, std::size_t at) {
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    return std::min(at, text.size());
}

// The match limits, and a search window set before each call: one context per thread.
pcre2_match_context* bounded_context() {
    using Context = std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)>;
    thread_local const Context context = [] {
        Context c(pcre2_match_context_create(nullptr), pcre2_match_context_free);
        if (!c) throw std::bad_alloc();
        pcre2_set_match_limit(c.get(), CompiledPattern::kMatchLimit);
        pcre2_set_depth_limit(c.get(), CompiledPattern::kDepthLimit);
        return c;
    }();
    return context.get();
}

}  // namespace

struct CompiledPattern::Code {
    pcre2_code* code = nullptr;
    bool windowed = true;
    ~Code() { pcre2_code_free(code); }
};

CompiledPattern::CompiledPattern(const std::string& pattern) : pattern_(pattern), code_(std::make_unique<Code>()) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // \C would let a match end inside a character, and the text is handed on to the next rule unchecked.
    code_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C | PCRE2_USE_OFFSET_LIMIT, &error,
                                &offset, nullptr);
    if (!code_->code) throw ValueError(pcre2_message(error) + " at position " + std::to_string(offset));
    code_->windowed = searches_in_windows(pattern);
}

CompiledPattern::~CompiledPattern() = default;
CompiledPattern::CompiledPattern(CompiledPattern&&) noexcept = default;
CompiledPattern& CompiledPattern::operator=(CompiledPattern&&) noexcept = default;

std::string CompiledPattern::substitute_all(const std::string& subject, const std::string& replacement,
                                            const MatchBudget& budget) const {
    // Checked once here, so no call below checks again (PCRE2 would check the rest of the subject
    // at every match).
    if (!budget.subject_checked) require_utf8(subject);
    require_utf8(replacement);
    const std::vector<Piece> pieces = TemplateReader(replacement, code_->code).read();
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_->code, nullptr), pcre2_match_data_free);
    pcre2_match_context* const context = bounded_context();
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    std::string out;
    std::size_t copied = 0, offset = 0;
    uint32_t options = 0;
    while (offset <= subject.size()) {
        if (perf_counter() > budget.deadline) throw MatchTimeout("the time for matching ran out");
        // An anchored retry tries one position; a search, one window of them.
        const std::size_t window_end =
            options ? offset : code_->windowed ? boundary_from(subject, offset + kSearchWindow) : subject.size();
        pcre2_set_offset_limit(context, window_end);
        const int rc =
            pcre2_match(code_->code, text, subject.size(), offset, options | PCRE2_NO_UTF_CHECK, data.get(), context);
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (options == 0) {
                // Nothing starts in this window: search on from the next character.
                if (window_end >= subject.size()) break;
                offset = window_end + character_length(subject, window_end);
                continue;
            }
            // No non-empty match where an empty one was found: move on one character.
            if (offset >= subject.size()) break;
            offset += character_length(subject, offset);
            options = 0;
            continue;
        }
        if (rc < 0) throw ValueError(pcre2_message(rc));
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
        const std::size_t start = ov[0], end = ov[1];
        if (start > end || start < copied) throw ValueError("a match that reaches back is not supported");
        out.append(subject, copied, start - copied);
        for (const auto& piece : pieces) {
            if (piece.group < 0) {
                out += piece.text;
            } else if (piece.group < rc && ov[2 * piece.group] != PCRE2_UNSET) {
                out.append(subject, ov[2 * piece.group], ov[2 * piece.group + 1] - ov[2 * piece.group]);
            }
        }
        copied = end;
        offset = end;
        options = start == end ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
    }
    out.append(subject, copied, std::string::npos);
    return out;
}

}  // namespace vexmoro
