/*
 * Turns English number words in a text into digits and leaves the other words alone. The text is
 * cut at single spaces, and from each position the reader takes tokens for as long as they still
 * form one number. A fixed table gives each word's kind and value; the kind of the previous word
 * decides whether the next may follow, and a running sum holds the value. Tokens are tried on a
 * copy of that state, so one that fits only in part changes nothing.
 */
#include "gesture_event_handlers/number_words.hpp"

#include <cctype>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace vexmoro {

namespace {

// The class of a word, which decides what it may follow. Zero is apart from Unit because it can
// start a number but never continue one.
enum class Kind { Zero, Unit, Teen, Tens, Hundred, Scale };

struct NumberWord {
    Kind kind;
    int64_t value;
    bool ordinal = false;
};

const std::map<std::string, NumberWord>& number_words() {
    static const std::map<std::string, NumberWord> words = [] {
        std::map<std::string, NumberWord> w;
        const char* units[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
        const char* unit_ordinals[] = {"first", "second", "third", "fourth", "fifth",
                                       "sixth", "seventh", "eighth", "ninth"};
        for (int i = 0; i < 9; ++i) {
            w[units[i]] = {Kind::Unit, i + 1};
            w[unit_ordinals[i]] = {Kind::Unit, i + 1, true};
        }
        const char* teens[] = {"ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                               "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
        const char* teen_ordinals[] = {"tenth",     "eleventh",  "twelfth",     "thirteenth", "fourteenth",
                                       "fifteenth", "sixteenth", "seventeenth", "eighteenth", "nineteenth"};
        for (int i = 0; i < 10; ++i) {
            w[teens[i]] = {Kind::Teen, i + 10};
            w[teen_ordinals[i]] = {Kind::Teen, i + 10, true};
        }
        const char* tens[] = {"twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
        const char* tens_ordinals[] = {"twentieth", "thirtieth",  "fortieth",  "fiftieth",
                                       "sixtieth",  "seventieth", "eightieth", "ninetieth"};
        for (int i = 0; i < 8; ++i) {
            w[tens[i]] = {Kind::Tens, (i + 2) * 10};
            w[tens_ordinals[i]] = {Kind::Tens, (i + 2) * 10, true};
        }
        w["zero"] = {Kind::Zero, 0};
        w["hundred"] = {Kind::Hundred, 100};
        w["hundredth"] = {Kind::Hundred, 100, true};
        const std::pair<const char*, int64_t> scales[] = {
            {"thousand", 1000}, {"million", 1000000}, {"billion", 1000000000}};
        for (const auto& [name, value] : scales) {
            w[name] = {Kind::Scale, value};
            w[std::string(name) + "th"] = {Kind::Scale, value, true};
        }
        return w;
    }();
    return words;
}

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<NumberWord> number_word(const std::string& word) {
    const auto& words = number_words();
    auto found = words.find(lower(word));
    if (found == words.end()) return std::nullopt;
    return found->second;
}

// A token split into its word and the punctuation that follows it.
struct Token {
    std::string core;
    std::string punctuation;
};

// Strips from the end only, so "five?!" gives "five" and "?!", while a mark inside the token stays
// in the core. A token of marks alone leaves an empty core, which matches no number word.
Token split_punctuation(const std::string& token) {
    std::size_t end = token.size();
    while (end > 0 && std::string(".,!?;:").find(token[end - 1]) != std::string::npos) --end;
    return {token.substr(0, end), token.substr(end)};
}

// Gives one part more than there are separators, empty parts included, so the result is never
// empty. Doubled spaces come through as empty tokens and reappear when convert joins with single
// spaces.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// The number being read, one word at a time.
class NumberReader {
public:
    // Takes the next word; false (and nothing changed) when it does not continue the number.
    bool take(const NumberWord& word) {
        if (ended_) return false;
        // Only a leading "second" is refused here; after another number word it counts, so "twenty
        // second" becomes "22nd".
        if (word.ordinal && word.kind == Kind::Unit && word.value == 2 && last_ == Last::None) return false;
        if (!fits(word)) return false;
        apply(word);
        if (word.ordinal) {
            ended_ = true;
            ordinal_ = true;
        }
        return true;
    }
    // "and" may stand between a hundred or a scale word and a smaller number.
    bool may_take_and(const NumberWord& next) const {
        return !ended_ && (last_ == Last::Hundred || last_ == Last::Scale) &&
               (next.kind == Kind::Unit || next.kind == Kind::Teen || next.kind == Kind::Tens);
    }
    bool started() const { return last_ != Last::None; }
    bool ordinal() const { return ordinal_; }
    bool ended() const { return ended_; }

    std::string text() const {
        // The open group has no scale word yet, so it is added as it is: "two thousand five" holds
        // 2000 in total_ and 5 in group_.
        const int64_t value = total_ + group_;
        std::string out = std::to_string(value);
        if (!ordinal_) return out;
        const int64_t last_two = value % 100;
        // These take "th" in spite of their last digit: 112 gives "112th", while 122 goes on to
        // the switch and gives "122nd".
        if (last_two >= 11 && last_two <= 13) return out + "th";
        switch (value % 10) {
            case 1: return out + "st";
            case 2: return out + "nd";
            case 3: return out + "rd";
            default: return out + "th";
        }
    }

private:
    enum class Last { None, Zero, Unit, Teen, Tens, Hundred, Scale };

    bool fits(const NumberWord& word) const {
        switch (word.kind) {
            case Kind::Zero: return last_ == Last::None;
            case Kind::Unit:
                return last_ == Last::None || last_ == Last::Tens || last_ == Last::Hundred || last_ == Last::Scale;
            case Kind::Teen:
            case Kind::Tens: return last_ == Last::None || last_ == Last::Hundred || last_ == Last::Scale;
            case Kind::Hundred:
                // The group must be 1 to 99: "nineteen hundred" gives 1900, but in "two hundred
                // five hundred" the group is already 205, so the second "hundred" stays a word.
                return (last_ == Last::Unit || last_ == Last::Teen || last_ == Last::Tens) && group_ > 0 &&
                       group_ < 100;
            case Kind::Scale:
                // Scales must shrink from left to right, since total_ has already closed the
                // groups before. "two thousand three million" therefore reads as "2003 million".
                return (last_ == Last::Unit || last_ == Last::Teen || last_ == Last::Tens ||
                        last_ == Last::Hundred) &&
                       group_ > 0 && word.value < last_scale_;
        }
        return false;
    }

    void apply(const NumberWord& word) {
        switch (word.kind) {
            case Kind::Zero: last_ = Last::Zero; break;
            case Kind::Unit: group_ += word.value; last_ = Last::Unit; break;
            case Kind::Teen: group_ += word.value; last_ = Last::Teen; break;
            case Kind::Tens: group_ += word.value; last_ = Last::Tens; break;
            case Kind::Hundred: group_ *= 100; last_ = Last::Hundred; break;
            case Kind::Scale:
                // Closes the group. For "two million three hundred thousand five", total_ goes to
                // 2000000, then 2300000, and the 5 stays in group_ to give 2300005.
                total_ += group_ * word.value;
                group_ = 0;
                last_scale_ = word.value;
                last_ = Last::Scale;
                break;
        }
    }

    int64_t total_ = 0;
    int64_t group_ = 0;
    // Starts at the maximum so that the first scale word passes the "smaller than" test in fits.
    int64_t last_scale_ = std::numeric_limits<int64_t>::max();
    Last last_ = Last::None;
    bool ordinal_ = false;
    bool ended_ = false;
};

// Feeds one whole token ("twenty-one") to a copy of the reader; the copy when every part fits.
std::optional<NumberReader> take_token(const NumberReader& reader, const std::string& core) {
    // The parts of a token stand or fall together: in "one-two" the copy accepts "one" but refuses
    // "two", so the caller's reader is untouched and the token stays as written.
    NumberReader next = reader;
    for (const auto& part : split(core, '-')) {
        const auto word = number_word(part);
        if (!word || !next.take(*word)) return std::nullopt;
    }
    return next;
}

std::optional<NumberWord> first_word_of(const std::string& core) { return number_word(split(core, '-').front()); }

struct NumberAt {
    std::size_t end;   // the token after the number
    std::string text;  // digits, with the punctuation of the number's last token
};

// The digits after "point": whole tokens of one digit word each.
void read_decimals(const std::vector<std::string>& tokens, NumberAt& number) {
    std::size_t i = number.end;
    if (i >= tokens.size() || lower(tokens[i]) != "point") return;
    std::string digits, punctuation;
    std::size_t j = i + 1;
    for (; j < tokens.size(); ++j) {
        const Token token = split_punctuation(tokens[j]);
        const auto word = number_word(token.core);
        // Only zero to nine count, so "three point fifteen" stops here with no digits and comes
        // out as "3 point 15".
        if (!word || word->ordinal || !(word->kind == Kind::Unit || word->kind == Kind::Zero)) break;
        digits += std::to_string(word->value);
        // Punctuation closes the decimals after this digit: "three point one, four" gives "3.1,
        // 4". The increment marks the token as used, because the break skips the loop's own.
        if (!token.punctuation.empty()) {
            punctuation = token.punctuation;
            ++j;
            break;
        }
    }
    if (digits.empty()) return;
    number.text += "." + digits + punctuation;
    number.end = j;
}

// Extends the number token by token and keeps in found the longest number read so far; empty when
// none begins at start. When there is one, its end lies beyond start, which convert relies on to
// move forward.
std::optional<NumberAt> read_number(const std::vector<std::string>& tokens, std::size_t start) {
    NumberReader reader;
    std::optional<NumberAt> found;
    std::size_t i = start;
    while (i < tokens.size()) {
        const Token token = split_punctuation(tokens[i]);
        std::size_t next = i + 1;
        std::optional<NumberReader> taken;
        if (lower(token.core) == "and" && token.punctuation.empty() && next < tokens.size()) {
            const Token after = split_punctuation(tokens[next]);
            const auto word = first_word_of(after.core);
            // take knows nothing of "and", so the place is checked first: "one hundred and five"
            // gives 105, but in "twenty and five" the reader alone would accept "five" and make
            // 25.
            if (word && reader.may_take_and(*word)) {
                taken = take_token(reader, after.core);
                if (taken) {
                    ++next;
                    if (!after.punctuation.empty()) {
                        found = NumberAt{next, taken->text() + after.punctuation};
                        return found;
                    }
                }
            }
        } else {
            taken = take_token(reader, token.core);
        }
        // found still ends before this token, so an "and" that leads to no number is handed back
        // as text.
        if (!taken) break;
        reader = *taken;
        found = NumberAt{next, reader.text()};
        const std::string punctuation = lower(token.core) == "and" ? "" : token.punctuation;
        if (!punctuation.empty()) {
            found->text += punctuation;
            return found;
        }
        if (reader.ended()) return found;
        i = next;
    }
    // Reached only when no punctuation closed the number, so in "five, point two" the "point"
    // stays a word.
    if (found && !reader.ordinal()) read_decimals(tokens, *found);
    return found;
}

}  // namespace

std::string NumberWordConverter::convert(const std::string& text) const {
    const std::vector<std::string> tokens = split(text, ' ');
    std::vector<std::string> out;
    for (std::size_t i = 0; i < tokens.size();) {
        if (auto number = read_number(tokens, i)) {
            out.push_back(number->text);
            i = number->end;
        } else {
            out.push_back(tokens[i]);
            ++i;
        }
    }
    std::string result;
    for (std::size_t i = 0; i < out.size(); ++i) result += (i ? " " : "") + out[i];
    return result;
}

}  // namespace vexmoro
