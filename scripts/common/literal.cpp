/*
 * Turns the text of a Python literal into a Value in three stages. The Lexer cuts tokens on
 * demand, the Parser looks one token ahead and builds a tree of Nodes, and evaluate walks the
 * finished tree. An expression that parses but is no literal becomes a Node of kind Other, so
 * broken grammar ends in SyntaxError while a valid non-literal waits for evaluate and its
 * ValueError. Lexer and Parser both refer to the caller's text without copying it, so it must
 * outlive them. Nesting is bounded while reading, which also bounds the recursion of evaluate.
 */
#include "common/literal.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "common/formatting.hpp"
#include "common/json.hpp"
#include "common/nesting.hpp"
#include "common/utf8.hpp"

namespace vexmoro {

namespace {

// ---------------------------------------------------------------- tokens

struct Token {
    // The default matters: a Token nobody filled in is the end token, and that is what next()
    // returns once the text is used up.
    enum Kind { Number, String, Name, Op, Newline, End } kind = End;
    std::string text;       // operator or name; raw text for numbers
    Value value;            // number or decoded text
    bool imaginary = false;  // 1j
    bool bytes = false;      // b'...'
    bool formatted = false;  // f'...'
    bool out_of_range = false;  // an integer beyond 64 bits
};

// True, False and None are listed too, so code that refuses keywords has to test for these three
// first, as atom() does.
const std::set<std::string>& keywords() {
    static const std::set<std::string> k = {
        "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class", "continue",
        "def", "del", "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in",
        "is", "lambda", "nonlocal", "not", "or", "pass", "raise", "return", "try", "while", "with", "yield"};
    return k;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Every byte from 0x80 up counts as a letter, so a UTF-8 character stays whole inside a name. The
// cast is needed because plain char may be signed, which would make those bytes negative.
bool is_name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

// Names the text by its start, which is enough to find it.
[[noreturn]] void throw_too_deep(const std::string& text) {
    // The cut is made in bytes and may fall inside a UTF-8 character. Trailing continuation bytes
    // (10xxxxxx) are dropped first, then the lead byte they belonged to, so the message never ends
    // in half a character; a complete non-ASCII character at the end is dropped as well.
    const std::size_t shown = 20;
    std::string start = text.substr(0, shown);
    while (!start.empty() && (static_cast<unsigned char>(start.back()) & 0xC0) == 0x80) start.pop_back();
    if (!start.empty() && static_cast<unsigned char>(start.back()) >= 0xC0) start.pop_back();  // no cut character
    throw ValueError("text with " + too_deep_message() + ": " + repr_text(start) + (text.size() > shown ? "..." : ""));
}

// Hands out one token per call. i_ is the next unread byte, and depth_ counts open brackets, which
// decides whether a line break is a token or a blank.
class Lexer {
public:
    explicit Lexer(const std::string& text) : s_(text) {}

    // The order of the tests carries meaning: numbers come before operators so that .5 is not read
    // as a dot, and names come before quotes so that a prefix such as rb can be joined to its
    // string.
    Token next() {
        skip_blanks();
        Token t;
        if (i_ >= s_.size()) return t;
        char c = s_[i_];
        // A line break gets here only outside brackets. The parser skips such tokens before and
        // after the expression, so one in the middle is a syntax error.
        if (c == '\n' || c == '\r') {
            ++i_;
            t.kind = Token::Newline;
            return t;
        }
        if (is_digit(c) || (c == '.' && i_ + 1 < s_.size() && is_digit(s_[i_ + 1]))) return number();
        if (is_name_start(c)) {
            std::size_t start = i_;
            while (i_ < s_.size() && is_name_char(s_[i_])) ++i_;
            std::string word = s_.substr(start, i_ - start);
            // The quote must follow the word directly. With x'a' the word is no prefix, so a name
            // and then a string come out, and the parser refuses that pair.
            if (i_ < s_.size() && (s_[i_] == '\'' || s_[i_] == '"') && is_string_prefix(word)) return string(word);
            t.kind = Token::Name;
            t.text = word;
            return t;
        }
        if (c == '\'' || c == '"') return string("");
        // The first match wins, so longer operators must stand before their own beginnings: **=
        // before ** before *, and := before the colon. A new operator has to keep to this order.
        static const char* ops[] = {"**=", "//=", ">>=", "<<=", "...", "->", ":=", "**", "//", "<<", ">>", "<=",
                                    ">=", "==", "!=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "@=",
                                    "(", ")", "[", "]", "{", "}", ",", ":", ".", ";", "+", "-", "*", "/",
                                    "%", "&", "|", "^", "~", "<", ">", "=", "@"};
        for (const char* op : ops) {
            std::string o(op);
            if (s_.compare(i_, o.size(), o) == 0) {
                i_ += o.size();
                t.kind = Token::Op;
                t.text = o;
                // The limit is checked as the bracket is read, before the parser descends into it.
                // Kinds of bracket are not matched here: (] balances for this count and is refused
                // by the parser.
                if ((o == "(" || o == "[" || o == "{") && ++depth_ > static_cast<int>(MAX_NESTING))
                    throw_too_deep(s_);
                // A stray closing bracket leaves the count at 0 instead of making it negative,
                // which would keep later line breaks from being joined inside real brackets.
                if ((o == ")" || o == "]" || o == "}") && depth_ > 0) --depth_;
                return t;
            }
        }
        throw SyntaxError("invalid character in the literal");
    }

private:
    // A comment is skipped up to its line break but not past it, so the break is still judged by
    // depth_ on the next round.
    void skip_blanks() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\f') {
                ++i_;
            } else if (c == '\\' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') {
                i_ += 2;
            } else if (c == '#') {
                while (i_ < s_.size() && s_[i_] != '\n') ++i_;
            } else if ((c == '\n' || c == '\r') && depth_ > 0) {
                ++i_;  // line breaks inside brackets join the lines
            } else {
                break;
            }
        }
    }

    // Case is folded first, so Rb and BR pass. The set holds the whole combinations; b with u or f
    // is not among them.
    static bool is_string_prefix(const std::string& w) {
        static const std::set<std::string> prefixes = {"r", "u", "b", "f", "br", "rb", "fr", "rf"};
        std::string lower;
        for (char c : w) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return prefixes.count(lower) > 0;
    }

    // Digits with single underscores between them.
    std::string digits(bool required) {
        std::string out;
        std::size_t start = i_;
        while (i_ < s_.size()) {
            if (is_digit(s_[i_])) {
                // An underscore is dropped only between two digits: 1_000 yields 1000. In 1__0 the
                // first underscore has no digit after it, so the loop stops there and the check
                // below refuses the number.
                out += s_[i_++];
            } else if (s_[i_] == '_' && !out.empty() && i_ + 1 < s_.size() && is_digit(s_[i_ + 1])) {
                ++i_;
            } else {
                break;
            }
        }
        if (required && out.empty()) throw SyntaxError("invalid decimal literal");
        if (i_ < s_.size() && s_[i_] == '_') throw SyntaxError("invalid decimal literal");
        (void)start;
        return out;
    }

    // Collects the number without its underscores in repr, from which the value is then read. A
    // leading dot gives an empty integer part, so .5 stays .5, and 1. is a float with nothing
    // after the dot.
    Token number() {
        Token t;
        t.kind = Token::Number;
        std::string intpart = s_[i_] == '.' ? "" : digits(true);
        bool is_float = false;
        std::string repr = intpart;
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            is_float = true;
            repr += ".";
            if (i_ < s_.size() && is_digit(s_[i_])) repr += digits(true);
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            // If no digit follows the e, the place goes back to it. The e is then still unread,
            // and the check for a name character below turns 1e+ or 1ex into an error.
            std::size_t save = i_;
            ++i_;
            std::string exp = "e";
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) exp += s_[i_++];
            if (i_ < s_.size() && is_digit(s_[i_])) {
                exp += digits(true);
                repr += exp;
                is_float = true;
            } else {
                i_ = save;
            }
        }
        if (i_ < s_.size() && (s_[i_] == 'j' || s_[i_] == 'J')) {
            ++i_;
            // Complex numbers are read as valid syntax and refused only by evaluate, so they give
            // a ValueError and not a SyntaxError.
            t.imaginary = true;
        }
        // A number must not run into a letter, digit or underscore, so 12ab is one error here and
        // not a number followed by a name.
        if (i_ < s_.size() && is_name_char(s_[i_])) throw SyntaxError("invalid decimal literal");
        // 007 is refused, while 0 and 000 pass because they hold nothing but zeros. Floats and
        // imaginary numbers may start with zeros, as in 007.5.
        if (!is_float && !t.imaginary && intpart.size() > 1 && intpart[0] == '0' &&
            intpart.find_first_not_of('0') != std::string::npos)
            throw SyntaxError("leading zeros in decimal integer literals are not permitted");
        t.text = repr;
        if (is_float || t.imaginary) {
            t.value = Value(read_decimal(repr));
        } else {
            // strtoll sets errno on overflow but does not clear it on success, so a leftover
            // ERANGE would make a good number look out of range. Signs are separate tokens, so the
            // largest value accepted here is 9223372036854775807.
            errno = 0;
            long long v = std::strtoll(repr.c_str(), nullptr, 10);
            if (errno == ERANGE)
                t.out_of_range = true;  // refused when evaluated, unless negated into range
            else
                t.value = Value(v);
        }
        return t;
    }

    static int hex_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    static bool is_octal(char c) { return c >= '0' && c <= '7'; }

    struct StringPrefix {
        bool raw = false;
        bool bytes = false;
        bool formatted = false;
    };

    // The letter u sets no flag, since a u text is an ordinary one.
    static StringPrefix read_prefix(const std::string& prefix) {
        StringPrefix out;
        for (char c : prefix) {
            if (c == 'r' || c == 'R') out.raw = true;
            if (c == 'b' || c == 'B') out.bytes = true;
            if (c == 'f' || c == 'F') out.formatted = true;
        }
        return out;
    }

    // The closing quote (or three of them) at the current place.
    bool at_closing_quote(char quote, bool triple) const {
        // The caller must have checked that i_ is inside the text. In a triple-quoted text one or
        // two quotes alone are content; near the end compare() sees fewer than three characters
        // and simply does not match.
        return s_[i_] == quote && (!triple || s_.compare(i_, 3, std::string(3, quote)) == 0);
    }

    // Starts with i_ on the opening quote, the prefix being already read, and leaves it just past
    // the closing one. The closing quote is tested before the backslash, and each backslash takes
    // the next character with it, so an escaped quote cannot end the text.
    Token string(const std::string& prefix_text) {
        const StringPrefix prefix = read_prefix(prefix_text);
        Token t;
        t.kind = Token::String;
        t.bytes = prefix.bytes;
        t.formatted = prefix.formatted;
        const char quote = s_[i_];
        // Two quotes alone do not match three, so '' opens with one quote and closes at once as an
        // empty text.
        const bool triple = s_.compare(i_, 3, std::string(3, quote)) == 0;
        i_ += triple ? 3 : 1;
        std::string out;
        for (;;) {
            if (i_ >= s_.size()) throw SyntaxError("unterminated string literal");
            if (at_closing_quote(quote, triple)) break;
            const char c = s_[i_];
            if ((c == '\n' || c == '\r') && !triple) throw SyntaxError("unterminated string literal");
            if (c != '\\') {
                out += c;
                ++i_;
                continue;
            }
            // raw_escape and escape_letter both read the byte after the backslash without a check
            // of their own; this line guarantees that it exists.
            if (i_ + 1 >= s_.size()) throw SyntaxError("unterminated string literal");
            if (prefix.raw)
                raw_escape(out);
            else
                escape(prefix.bytes, out);
        }
        i_ += triple ? 3 : 1;
        // Bytes and formatted strings are stored as ordinary text with only their flags set;
        // atom() acts on the flags.
        t.value = Value(out);
        return t;
    }

    // ---- escapes, one function per form

    // A backslash and the escape letter of the current escape; the place moves past both.
    char escape_letter() {
        const char letter = s_[i_ + 1];
        i_ += 2;
        return letter;
    }

    // Raw texts keep the backslash and what follows it (which still cannot end the text).
    void raw_escape(std::string& out) {
        // With r'\'' the quote is copied together with its backslash, so the text holds two
        // characters and goes on to the last quote.
        out += s_[i_];
        out += s_[i_ + 1];
        i_ += 2;
    }

    void escape(bool bytes, std::string& out) {
        const char letter = escape_letter();
        if (letter == '\n') return;  // a backslash at the end of a line joins the lines
        if (simple_escape(letter, out)) return;
        if (letter == 'x' || (!bytes && (letter == 'u' || letter == 'U'))) return hex_escape(letter, out);
        if (is_octal(letter)) return octal_escape(letter, out);
        // named_escape always throws, so \N reaches the line below only in bytes.
        if (letter == 'N' && !bytes) named_escape();
        unknown_escape(letter, out);
    }

    // The one-letter escapes: \\ \' \" \a \b \f \n \r \t \v.
    static bool simple_escape(char letter, std::string& out) {
        static const std::pair<char, char> table[] = {{'\\', '\\'}, {'\'', '\''}, {'"', '"'},  {'a', '\a'},
                                                      {'b', '\b'},   {'f', '\f'},   {'n', '\n'}, {'r', '\r'},
                                                      {'t', '\t'},   {'v', '\v'}};
        for (const auto& [name, character] : table) {
            if (letter == name) {
                out += character;
                return true;
            }
        }
        return false;
    }

    // \xhh, \uhhhh and \Uhhhhhhhh: exactly 2, 4 or 8 hexadecimal digits naming a code point.
    void hex_escape(char letter, std::string& out) {
        const int digits = letter == 'x' ? 2 : letter == 'u' ? 4 : 8;
        unsigned long cp = 0;
        for (int k = 0; k < digits; ++k) {
            const int h = i_ < s_.size() ? hex_value(s_[i_]) : -1;
            if (h < 0) throw SyntaxError(std::string("truncated \\") + letter + " escape");
            cp = cp * 16 + static_cast<unsigned long>(h);
            ++i_;
        }
        // Eight digits give at most 0xFFFFFFFF, which fits unsigned long, so the sum cannot wrap
        // before this test. \U00110000 is the first value refused.
        if (cp > 0x10FFFF) throw SyntaxError("illegal Unicode character");
        append_code_point(out, cp);
    }

    // \o, \oo or \ooo: up to three octal digits, the first already read.
    void octal_escape(char first, std::string& out) {
        // escape_letter has already moved past the first digit, so it comes in as an argument.
        // \101 gives 1, then 1*8+0=8, then 8*8+1=65, the letter A.
        unsigned long cp = static_cast<unsigned long>(first - '0');
        for (int k = 0; k < 2 && i_ < s_.size() && is_octal(s_[i_]); ++k)
            cp = cp * 8 + static_cast<unsigned long>(s_[i_++] - '0');
        append_code_point(out, cp);
    }

    // \N{name}: Unicode's character names are not known here.
    [[noreturn]] static void named_escape() {
        throw ValueError("named Unicode escapes are not supported in literals");
    }

    // Any other letter (and \u, \U, \N in bytes): the backslash stays, as written.
    static void unknown_escape(char letter, std::string& out) {
        out += '\\';
        out += letter;
    }

    // A text holds characters only: a surrogate half alone is no character and could not be saved.
    static void append_code_point(std::string& out, unsigned long cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            char name[16];
            std::snprintf(name, sizeof name, "\\u%04lx", cp);
            throw ValueError(std::string("a text cannot hold the lone surrogate ") + name);
        }
        append_utf8(out, static_cast<char32_t>(cp));
    }

    const std::string& s_;
    std::size_t i_ = 0;
    int depth_ = 0;
};

// ---------------------------------------------------------------- syntax tree

struct Node {
    // Other marks an expression that parsed but can never be a literal. Its parts are thrown away
    // after the syntax check, so nothing below it is ever evaluated.
    enum Kind { Constant, List, Tuple, Set, Dict, Name, Call, Unary, Other } kind = Other;
    Value value;                 // Constant
    // Lets evaluate accept a sign before numbers but not before other constants: -True is
    // malformed.
    bool number = false;         // Constant: an int or float literal
    // Kept in the node instead of thrown at once, so that a syntax error later in the text is
    // still found first.
    std::string refusal;         // Constant that has no Value form (bytes, complex, ...)
    std::string text;            // Name, Unary's operator, or a number's digits
    std::vector<std::unique_ptr<Node>> items;  // elements; Dict: key, value, key, value...; Call: func then args
    bool plain_call = true;      // Call without keyword or star arguments
};

using NodePtr = std::unique_ptr<Node>;

NodePtr make(Node::Kind kind) {
    auto n = std::make_unique<Node>();
    n->kind = kind;
    return n;
}

// Recursive-descent parser for Python's expression grammar, enough to tell "not an expression"
// (SyntaxError) from "an expression that is not a literal" (ValueError).
class Parser {
public:
    // Reads the first token, so tok_ is the unread lookahead from the start and every method may
    // test it directly. The lexer can therefore already throw from this constructor.
    explicit Parser(const std::string& text) : text_(text), lex_(text) { advance(); }

    // Commas at the top level make a tuple without parentheses. Empty text leaves the End token
    // for atom(), which refuses it as invalid syntax.
    NodePtr parse() {
        while (tok_.kind == Token::Newline) advance();
        NodePtr n = expression_list(true);
        while (tok_.kind == Token::Newline) advance();
        if (tok_.kind != Token::End) fail();
        return n;
    }

private:
    // Brackets are limited by the lexer; this bounds the other ways of nesting (signs, "not",
    // "lambda", "if ... else") the same way, so the descent never runs off the stack. A bracket
    // passes three of the guarded steps, so bracket nesting itself never trips it.
    class Nested {
    public:
        // When this throws, the destructor does not run and the count stays raised; the exception
        // abandons the whole parse, so it is not used again.
        Nested(int& depth, const std::string& text) : depth_(depth) {
            if (++depth_ > kMaxSteps) throw_too_deep(text);
        }
        ~Nested() { --depth_; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        // Each bracket level adds one step in expression, one in inversion and one in factor. If
        // the limit were 100, a hundred brackets would reach 303 steps, below the 400 allowed, so
        // the lexer's own limit is met first.
        static constexpr int kMaxSteps = 4 * static_cast<int>(MAX_NESTING);
        int& depth_;
    };

    [[noreturn]] void fail() { throw SyntaxError("invalid syntax"); }
    void advance() { tok_ = lex_.next(); }
    bool is_op(const char* op) const { return tok_.kind == Token::Op && tok_.text == op; }
    bool is_kw(const char* kw) const { return tok_.kind == Token::Name && tok_.text == kw; }
    void expect(const char* op) {
        if (!is_op(op)) fail();
        advance();
    }
    // Takes the operator when it comes next.
    bool accept(const char* op) {
        if (!is_op(op)) return false;
        advance();
        return true;
    }
    // Tells whether something optional follows: a further element after a comma, or a bound in a
    // slice. The listed keywords are those that can begin an expression; others, such as if or
    // for, cannot.
    bool at_expression_start() const {
        if (tok_.kind == Token::Number || tok_.kind == Token::String) return true;
        if (tok_.kind == Token::Name)
            return !keywords().count(tok_.text) || tok_.text == "True" || tok_.text == "False" ||
                   tok_.text == "None" || tok_.text == "not" || tok_.text == "lambda" || tok_.text == "await";
        if (tok_.kind == Token::Op)
            return tok_.text == "(" || tok_.text == "[" || tok_.text == "{" || tok_.text == "-" ||
                   tok_.text == "+" || tok_.text == "~" || tok_.text == "...";
        return false;
    }

    // a, b, c  (a tuple when a comma appears); star elements allowed.
    NodePtr expression_list(bool allow_star) {
        NodePtr first = element(allow_star);
        if (!is_op(",")) return first;
        NodePtr t = make(Node::Tuple);
        t->items.push_back(std::move(first));
        while (accept(",")) {
            // Allows a trailing comma: in "1," nothing follows the comma, and the result is a
            // tuple of one element.
            if (!at_expression_start() && !is_op("*")) break;
            t->items.push_back(element(allow_star));
        }
        return t;
    }

    NodePtr element(bool allow_star) {
        if (allow_star && is_op("*")) {
            advance();
            expression();  // *x is a valid element, never a literal
            return make(Node::Other);
        }
        return named_expression();
    }

    NodePtr named_expression() {
        NodePtr n = expression();
        if (is_op(":=")) {
            // Only a name can stand left of the walrus operator; 1 := 2 is a syntax error, not
            // merely a non-literal.
            if (n->kind != Node::Name) fail();
            advance();
            expression();
            return make(Node::Other);
        }
        return n;
    }

    NodePtr expression() {
        Nested nested(depth_, text_);
        if (is_kw("lambda")) {
            advance();
            while (!is_op(":")) {
                // The lexer returns End over and over once the text is used up, so without this
                // test a lambda without a colon would loop for ever.
                if (tok_.kind == Token::End) fail();
                advance();
            }
            advance();
            expression();
            return make(Node::Other);
        }
        NodePtr n = disjunction();
        if (is_kw("if")) {
            advance();
            disjunction();
            if (!is_kw("else")) fail();
            advance();
            // The else part calls expression again, so a chain of conditionals nests to the right
            // and each link counts against the step limit.
            expression();
            return make(Node::Other);
        }
        return n;
    }

    NodePtr disjunction() { return keyword_chain("or", &Parser::conjunction); }
    NodePtr conjunction() { return keyword_chain("and", &Parser::inversion); }

    // operand [keyword operand]...: a chain of two or more is never a literal.
    NodePtr keyword_chain(const char* keyword, NodePtr (Parser::*operand)()) {
        // With no keyword after it the first operand is returned untouched. The other levels do
        // the same, which is how a plain literal travels up through all of them unchanged.
        NodePtr n = (this->*operand)();
        while (is_kw(keyword)) {
            advance();
            (this->*operand)();
            n = make(Node::Other);
        }
        return n;
    }

    NodePtr inversion() {
        Nested nested(depth_, text_);
        if (is_kw("not")) {
            advance();
            inversion();
            return make(Node::Other);
        }
        return comparison();
    }

    // A leading not was taken by inversion, so a not seen here follows an operand and has to be
    // the start of "not in".
    NodePtr comparison() {
        NodePtr n = binary();
        for (;;) {
            if (is_op("==") || is_op("!=") || is_op("<") || is_op(">") || is_op("<=") || is_op(">=") ||
                is_kw("in")) {
                advance();
            } else if (is_kw("not")) {
                advance();
                if (!is_kw("in")) fail();
                advance();
            } else if (is_kw("is")) {
                advance();
                if (is_kw("not")) advance();
            } else {
                break;
            }
            binary();
            n = make(Node::Other);
        }
        return n;
    }

    // Operands joined by binary operators (| ^ & << >> + - * / // % @). Which operator binds
    // tighter does not change what is an expression, and any operator makes it no literal, so one
    // loop reads them all (and a bracket costs one frame here, not one per precedence level).
    NodePtr binary() {
        static const std::set<std::string> operators = {"|", "^", "&", "<<", ">>", "+", "-", "*", "/", "//", "%", "@"};
        NodePtr n = factor();
        // ** is absent from the set because power() reads it. Even 1 + 2j becomes Other here, so
        // it is reported as malformed.
        while (tok_.kind == Token::Op && operators.count(tok_.text)) {
            advance();
            factor();
            n = make(Node::Other);
        }
        return n;
    }

    // A sign takes in a whole power: -2**2 is a minus over the non-literal 2**2. Repeated signs
    // recurse, so --1 becomes a Unary inside a Unary, which evaluate refuses.
    NodePtr factor() {
        Nested nested(depth_, text_);
        if (is_op("+") || is_op("-") || is_op("~")) {
            std::string op = tok_.text;
            advance();
            NodePtr operand = factor();
            NodePtr n = make(Node::Unary);
            n->text = op;
            n->items.push_back(std::move(operand));
            return n;
        }
        return power();
    }

    NodePtr power() {
        if (is_kw("await")) {
            advance();
            primary();
            return make(Node::Other);
        }
        NodePtr n = primary();
        if (is_op("**")) {
            advance();
            // The exponent is a factor and not a primary, so that it can carry its own sign, as in
            // 2**-1.
            factor();
            return make(Node::Other);
        }
        return n;
    }

    // Reads an atom and then every attribute, call or index after it in a loop, so a long chain
    // such as a.b.c adds no recursion.
    NodePtr primary() {
        NodePtr n = atom();
        for (;;) {
            if (is_op(".")) {
                advance();
                if (tok_.kind != Token::Name || keywords().count(tok_.text)) fail();
                advance();
                n = make(Node::Other);
            } else if (is_op("(")) {
                advance();
                NodePtr call = make(Node::Call);
                // The callee always becomes the first item; evaluate relies on that to recognise
                // set().
                call->items.push_back(std::move(n));
                arguments(*call);
                expect(")");
                n = std::move(call);
            } else if (is_op("[")) {
                advance();
                slices();
                expect("]");
                n = make(Node::Other);
            } else {
                return n;
            }
        }
    }

    void arguments(Node& call) {
        bool first = true;
        while (!is_op(")")) {
            if (is_op("*") || is_op("**")) {
                advance();
                expression();
                // The argument itself is not stored, so set(*x) has one item just like set(). Only
                // this flag tells the two apart.
                call.plain_call = false;
            } else {
                NodePtr arg = named_expression();
                if (is_op("=")) {
                    if (arg->kind != Node::Name) fail();
                    advance();
                    expression();
                    call.plain_call = false;
                } else if (first && is_kw("for")) {
                    comprehension_tail();
                    call.plain_call = false;
                } else {
                    call.items.push_back(std::move(arg));
                }
            }
            first = false;
            if (!accept(",")) break;
        }
    }

    // Checks one or more indexes or start:stop:step slices and returns nothing, because the caller
    // makes any subscript Other. Every bound is optional once a colon is there, but an empty a[]
    // fails in expression().
    void slices() {
        for (;;) {
            if (!is_op(":")) expression();
            if (accept(":")) {
                if (at_expression_start()) expression();
                if (accept(":") && at_expression_start()) expression();
            }
            if (!accept(",") || is_op("]")) return;
        }
    }

    // for x in y [if c] ... after the first element of a display.
    void comprehension_tail() {
        while (at_comprehension()) {
            if (is_kw("async")) advance();
            if (!is_kw("for")) fail();
            advance();
            // The target is read with binary() because comparison() would take the "in" that
            // follows as an operator and swallow the source.
            binary();
            while (is_op(",")) {
                advance();
                if (is_kw("in")) break;
                binary();
            }
            if (!is_kw("in")) fail();
            advance();
            // disjunction() stops before an "if", leaving it to the loop below as a filter;
            // expression() would read it as a conditional and demand an else.
            disjunction();
            while (is_kw("if")) {
                advance();
                disjunction();
            }
        }
    }

    NodePtr atom() {
        if (tok_.kind == Token::Number) {
            NodePtr n = make(Node::Constant);
            n->value = tok_.value;
            n->number = true;
            n->text = tok_.text;
            // The node stays a Constant, and the text for evaluate's message is set here. The sign
            // in front of an out-of-range integer is not known yet, so that refusal is not final.
            if (tok_.imaginary) n->refusal = "complex numbers are not supported";
            if (tok_.out_of_range) n->refusal = "integer literal out of range: " + tok_.text;
            advance();
            return n;
        }
        if (tok_.kind == Token::String) {
            NodePtr n = make(Node::Constant);
            bool bytes = tok_.bytes, formatted = false;
            std::string text;
            bool first = true;
            // Adjacent strings join into one: 'a' 'b' gives ab. One formatted piece makes the
            // whole text Other, while bytes must be the same in all pieces.
            while (tok_.kind == Token::String) {
                if (!first && tok_.bytes != bytes) throw SyntaxError("cannot mix bytes and nonbytes literals");
                formatted = formatted || tok_.formatted;
                text += tok_.value.as_text();
                first = false;
                advance();
            }
            n->value = Value(text);
            if (bytes) n->refusal = "bytes are not supported";
            if (formatted) n->kind = Node::Other;
            return n;
        }
        if (tok_.kind == Token::Name) {
            const std::string word = tok_.text;
            if (word == "True" || word == "False" || word == "None") {
                NodePtr n = make(Node::Constant);
                n->value = word == "None" ? Value() : Value(word == "True");
                advance();
                return n;
            }
            if (keywords().count(word)) fail();
            NodePtr n = make(Node::Name);
            n->text = word;
            advance();
            return n;
        }
        if (is_op("...")) {
            advance();
            NodePtr n = make(Node::Constant);
            n->refusal = "Ellipsis is not supported";
            return n;
        }
        if (accept("(")) {
            if (accept(")")) return make(Node::Tuple);
            if (is_kw("yield")) fail();
            NodePtr first = element(true);
            // (1) is just 1, because the inner node is returned as it is; only a comma makes a
            // tuple, so (1,) has one element. This also lets -(1) count as a signed number.
            if (!is_op(",") && !at_comprehension()) {
                expect(")");
                return first;  // parentheses only group
            }
            return display_rest(Node::Tuple, std::move(first), ")");
        }
        if (accept("[")) {
            if (accept("]")) return make(Node::List);
            return display_rest(Node::List, element(true), "]");
        }
        if (accept("{")) {
            // Empty braces are a map; an empty set can only be written as set(). Otherwise the
            // token after the first element decides: a colon means a map, anything else a set.
            if (accept("}")) return make(Node::Dict);
            if (is_op("**")) return dict_rest(nullptr);
            NodePtr first = element(true);
            if (is_op(":")) return dict_rest(std::move(first));
            return display_rest(Node::Set, std::move(first), "}");
        }
        // Whatever cannot start an operand ends here, including End, a line break or a stray
        // operator.
        fail();
    }

    bool at_comprehension() const { return is_kw("for") || is_kw("async"); }

    // A comprehension after a display's first element, up to `close`: never a literal.
    NodePtr comprehension(const char* close) {
        comprehension_tail();
        expect(close);
        return make(Node::Other);
    }

    // The rest of a tuple, list or set display whose first element was read: a comprehension, or
    // further elements up to `close` with an optional trailing comma.
    NodePtr display_rest(Node::Kind kind, NodePtr first, const char* close) {
        if (at_comprehension()) return comprehension(close);
        NodePtr display = make(kind);
        display->items.push_back(std::move(first));
        while (accept(",")) {
            // A closing bracket right after a comma ends the display, which allows [1, 2,].
            if (is_op(close)) break;
            display->items.push_back(element(true));
        }
        expect(close);
        return display;
    }

    // The rest of a map display; `first_key` was read already (null when it opened with **).
    NodePtr dict_rest(NodePtr first_key) {
        NodePtr d = make(Node::Dict);
        bool literal = true;
        // A null key stands for a ** entry. It adds no items, so keys and values keep alternating,
        // and instead it clears literal, which turns the whole map into Other at the end.
        auto pair = [&](NodePtr key) {
            if (!key) {
                expect("**");
                binary();
                literal = false;
                return;
            }
            expect(":");
            d->items.push_back(std::move(key));
            d->items.push_back(expression());
        };
        pair(std::move(first_key));
        if (at_comprehension()) return comprehension("}");
        while (accept(",")) {
            if (is_op("}")) break;
            if (is_op("**"))
                pair(nullptr);
            else
                pair(expression());
        }
        expect("}");
        // The move is required: a unique_ptr cannot be copied, and the two branches need a common
        // type.
        return literal ? std::move(d) : make(Node::Other);
    }

    const std::string& text_;
    Lexer lex_;
    Token tok_;
    // Counts the parser's guarded steps, not brackets; the lexer keeps a separate count for those.
    int depth_ = 0;
};

// ---------------------------------------------------------------- evaluation

[[noreturn]] void malformed() { throw ValueError("malformed node or string"); }

// A map key: hashable, and kept as the text a document key takes for it.
std::string key_text(const Value& key) {
    require_hashable(key);
    return json_key_text(key);
}

// Builds values from the leaves up and throws at the first node that is no literal. Its recursion
// follows the tree, whose depth the parser has already limited.
Value evaluate(const Node& n) {
    switch (n.kind) {
        case Node::Constant:
            // The refusal has to be tested first, since a refused constant has no usable value.
            if (!n.refusal.empty()) throw ValueError(n.refusal);
            return n.value;
        case Node::List:
        case Node::Tuple:
        case Node::Set: {
            ValueList items;
            for (const auto& item : n.items) {
                items.push_back(evaluate(*item));
                // Only set elements are checked; lists and tuples may hold anything evaluate can
                // return.
                if (n.kind == Node::Set) require_hashable(items.back());
            }
            if (n.kind == Node::List) return Value::list(std::move(items));
            if (n.kind == Node::Tuple) return Value::tuple(std::move(items));
            return Value::set(std::move(items));
        }
        case Node::Dict: {
            ValueMap map;
            // Items hold key and value in turns, so the step is two. Both are evaluated before the
            // key is checked, so a malformed value is reported ahead of an unhashable key.
            for (std::size_t k = 0; k + 1 < n.items.size(); k += 2) {
                Value key = evaluate(*n.items[k]);
                Value value = evaluate(*n.items[k + 1]);
                map.set(key_text(key), std::move(value));
            }
            return Value::map(std::move(map));
        }
        case Node::Call:
            // The single item is the callee, so this accepts exactly set() with no arguments.
            // Every other call is malformed.
            if (n.plain_call && n.items.size() == 1 && n.items[0]->kind == Node::Name && n.items[0]->text == "set")
                return Value::set();
            malformed();
        case Node::Unary: {
            const Node& operand = *n.items[0];
            // The smallest 64-bit integer has no positive counterpart, so its digits alone were
            // marked out of range by the lexer. The case must come before the general one below,
            // where evaluating the operand would throw that refusal.
            if (n.text == "-" && operand.kind == Node::Constant && operand.text == "9223372036854775808")
                return Value(static_cast<long long>(INT64_MIN));
            // Only a sign directly on a number literal is accepted, so ~1, -True and --1 all end
            // as malformed.
            if ((n.text == "-" || n.text == "+") && operand.kind == Node::Constant && operand.number) {
                Value v = evaluate(operand);
                if (n.text == "+") return v;
                // The lexer yields integers from 0 to 9223372036854775807, so the negation cannot
                // overflow.
                if (v.is_int()) return Value(static_cast<long long>(-v.as_int()));
                return Value(-v.as_float());
            }
            malformed();
        }
        case Node::Name:
        case Node::Other:
            malformed();
    }
    malformed();
}

}  // namespace

Value read_literal(const std::string& text) {
    // Only the very first character is tested. Blanks after a leading line break or at the end are
    // skipped by the lexer.
    if (!text.empty() && (text[0] == ' ' || text[0] == '\t')) throw SyntaxError("unexpected indent");
    Parser parser(text);
    // The whole text is parsed before anything is evaluated, so "[x, 1" is reported as a syntax
    // error and not as a malformed literal.
    NodePtr tree = parser.parse();
    return evaluate(*tree);
}

}  // namespace vexmoro
