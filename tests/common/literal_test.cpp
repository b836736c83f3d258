#include <gtest/gtest.h>

#include <cstdint>

#include "common/literal.hpp"

using namespace vexmoro;

TEST(Literal, ReadsValues) {
    struct Case {
        const char* text;
        const char* repr;  // the value read, as repr() prints it
    };
    const Case cases[] = {
        {"[1, -2, +3.5, 1e-05, 1., .5, 1_000]", "[1, -2, 3.5, 1e-05, 1.0, 0.5, 1000]"},
        {"[True, False, None]", "[True, False, None]"},
        {R"(['a', "b'", 'c\n\t\\', '\x41\u00e9\101', 'x' 'y', r'\d'])", R"(['a', "b'", 'c\n\t\\', 'AéA', 'xy', '\\d'])"},
        // Every escape form: one-letter, hexadecimal of three widths, octal, line joining, unknown
        // (kept as written), raw, and quotes inside triple quotes.
        {R"(['\a\b\f\v\r\'\"', '\U0001F600\x7e\0\18', 'a\
b', '\q', r'\'', """it's "x" """])",
         "['\\x07\\x08\\x0c\\x0b\\r\\'\"', '\xF0\x9F\x98\x80~\\x00\\x018', 'ab', '\\\\q', \"\\\\'\", "
         "'it\\'s \"x\" ']"},
        {"((1,), (), (1, 2), (3))", "((1,), (), (1, 2), 3)"},
        {"{1, 2, 1}", "{1, 2}"},
        {"set()", "set()"},
        {"{}", "{}"},
        {"{'a': 1, 'b': [2, {'c': (3, None)}], 'a': 4}", "{'a': 4, 'b': [2, {'c': (3, None)}]}"},
        {"{1: 'i', 2.5: 'f', True: 'b', None: 'n'}", "{'1': 'i', '2.5': 'f', 'true': 'b', 'null': 'n'}"},
        {"[1,]", "[1]"},
        {"[\n  1,\n  2\n]  ", "[1, 2]"},
        {"[1]  # note", "[1]"},
        {"1, 2", "(1, 2)"},
        {"[9223372036854775807, -9223372036854775808]", "[9223372036854775807, -9223372036854775808]"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_literal(c.text).repr(), c.repr) << c.text;
    EXPECT_TRUE(read_literal("(1, 2)").is_tuple());
    EXPECT_TRUE(read_literal("{1}").is_set());
}

TEST(Literal, RefusalsByKind) {
    struct Case {
        const char* text;
        const char* kind;
    };
    const Case cases[] = {
        {"[true]", "ValueError"},      {"[null]", "ValueError"},       {"[inf]", "ValueError"},
        {"[nan]", "ValueError"},       {"set([1])", "ValueError"},     {"dict()", "ValueError"},
        {"[--1]", "ValueError"},       {"[-True]", "ValueError"},      {"[1 + 2]", "ValueError"},
        {"[a.b]", "ValueError"},       {"(1, 2)[0]", "ValueError"},    {"[x for x in y]", "ValueError"},
        {"{**a}", "ValueError"},       {"[*a]", "ValueError"},         {"[b'x']", "ValueError"},
        {"[1j]", "ValueError"},        {"[f'x']", "ValueError"},       {"[9223372036854775808]", "ValueError"},
        {" [1]", "SyntaxError"},       {"\t[1]", "SyntaxError"},       {"[1", "SyntaxError"},
        {"[1]]", "SyntaxError"},       {"[1 2]", "SyntaxError"},       {"[,]", "SyntaxError"},
        {"{1: }", "SyntaxError"},      {"{1: 2, 3}", "SyntaxError"},   {"[0012]", "SyntaxError"},
        {"[1__0]", "SyntaxError"},     {"['abc]", "SyntaxError"},      {"[1];", "SyntaxError"},
        {"abc[def", "SyntaxError"},    {"['\\x4']", "SyntaxError"},    {"", "SyntaxError"},
        {"{[1]: 2}", "TypeError"},     {"{{1}: 2}", "TypeError"},      {"{1, {}}", "TypeError"},
        {"{(1, [2])}", "TypeError"},   {"{(1, 2): 3}", "TypeError"},   {"['\\N{DASH}']", "ValueError"},
    };
    for (const Case& c : cases) {
        std::string kind = "none";
        try {
            read_literal(c.text);
        } catch (const Error& e) {
            kind = e.kind();
        }
        EXPECT_EQ(kind, c.kind) << c.text;
    }
}

TEST(Literal, NestingBeyondTheLimitIsAValueErrorNotACrash) {
    auto nested = [](std::size_t depth, const std::string& open, const std::string& close) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) text += open;
        text += "1";
        for (std::size_t i = 0; i < depth; ++i) text += close;
        return text;
    };
    EXPECT_EQ(read_literal(nested(500, "[", "]")).repr(), nested(500, "[", "]"));
    EXPECT_EQ(read_literal(nested(500, "{1: ", "}")).repr().substr(0, 10), "{'1': {'1'");
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {nested(501, "[", "]"), "text with nesting deeper than 500 levels: '[[[[[[[[[[[[[[[[[[[['..."},
        {nested(2000, "(", ",)"), "text with nesting deeper than 500 levels: '(((((((((((((((((((('..."},
        {std::string(100000, '['), "text with nesting deeper than 500 levels: '[[[[[[[[[[[[[[[[[[[['..."},
        // Nesting without brackets: signs, "not", "lambda", conditional expressions.
        {std::string(100000, '-') + "1", "text with nesting deeper than 500 levels: '--------------------'..."},
        {nested(3000, "not ", ""), "text with nesting deeper than 500 levels: 'not not not not not '..."},
        {nested(3000, "lambda: ", ""), "text with nesting deeper than 500 levels: 'lambda: lambda: lamb'..."},
        {nested(3000, "1 if 1 else ", ""), "text with nesting deeper than 500 levels: '1 if 1 else 1 if 1 e'..."},
        {nested(3000, "f(", ")"), "text with nesting deeper than 500 levels: 'f(f(f(f(f(f(f(f(f(f('..."},
    };
    for (const Case& c : cases) {
        std::string message = "no ValueError";
        try {
            read_literal(c.text);
        } catch (const ValueError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message) << c.text.substr(0, 30);
    }
}
