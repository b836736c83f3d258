/*
 * Pins the value layer to Python's behaviour, from how floats are printed, rounded, read and
 * narrowed to integers up to containers and their printed form. Most expectations are exact
 * literals, since one digit or quote of difference counts as a failure. Larger tables are walked
 * in a loop that streams the case's text, so a failing row names itself. The later tests build on
 * handles that share storage, on insertion order and on duplicate removal, and each test makes its
 * own values, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/formatting.hpp"
#include "common/value.hpp"

using namespace vexmoro;

// The wanted text is the shortest that reads back as the same double, which is why 0.1 + 0.2 needs
// 17 digits. The cases bracket both switches to exponent form: 0.0001 and 1e15 are written out,
// 1e-05 and 1e+16 are not.
TEST(FormatFloat, MatchesPythonRepr) {
    struct Case { double v; const char* want; } cases[] = {
        {2.0, "2.0"}, {0.5, "0.5"}, {-2.0, "-2.0"}, {0.0001, "0.0001"}, {1e-05, "1e-05"},
        {1e16, "1e+16"}, {1.5e16, "1.5e+16"}, {123456789012345.6, "123456789012345.6"},
        {0.1 + 0.2, "0.30000000000000004"}, {1e15, "1000000000000000.0"}, {-0.0, "-0.0"},
        {2.5e-07, "2.5e-07"}, {1e100, "1e+100"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_float(c.v), c.want) << c.want;
    EXPECT_EQ(format_float(std::numeric_limits<double>::infinity()), "inf");
    // JSON output spells the non-finite values differently from repr: -Infinity and NaN here, inf
    // above.
    EXPECT_EQ(format_float_json(-std::numeric_limits<double>::infinity()), "-Infinity");
    EXPECT_EQ(format_float_json(std::nan("")), "NaN");
}

TEST(PyRound, HalfToEven) {
    EXPECT_EQ(py_round(0.5), 0.0);
    EXPECT_EQ(py_round(1.5), 2.0);
    EXPECT_EQ(py_round(2.5), 2.0);
    EXPECT_EQ(py_round(-2.5), -2.0);
    EXPECT_DOUBLE_EQ(py_round(2.675, 2), 2.67);  // 2.675 is stored just below the half
    // 0.125 is exact in binary, so this is a true tie and goes to the even digit, 0.12 rather than
    // 0.13.
    EXPECT_DOUBLE_EQ(py_round(0.125, 2), 0.12);
}

// The exponent alone cannot decide overflow or underflow. 0.0001e320 is 1e316 and still too large,
// 1000e-326 is 1e-323 and still fits as a subnormal, and zero digits give 0 whatever the exponent.
TEST(ReadDecimal, ReadsEveryFormAndTheEndsOfTheRange) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"2.5", 2.5},       {"-2.5", -2.5},     {"+2.5", 2.5},         {".5", 0.5},          {"1.", 1.0},
        {"123e-2", 1.23},   {"1E+3", 1000.0},   {"1e400", INFINITY},   {"-1e400", -INFINITY}, {"1e-400", 0.0},
        {"0.0001e320", INFINITY},  {"1000e-326", 1e-323}, {"0.000e999", 0.0}, {"1e99999999999999999999", INFINITY},
        {"1e-99999999999999999999", 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(read_decimal(c.text), c.value) << c.text;
    // The whole text must be a number: trailing characters, a doubled sign and a leading space are
    // all refused.
    for (const char* bad : {"", "-", "abc", "1.5x", "1,5", "--1", "+-1", " 1"})
        EXPECT_THROW(read_decimal(bad), ValueError) << bad;
}

TEST(FloatToInteger, TruncatesTowardZeroAndRefusesWhatHasNoInteger) {
    EXPECT_EQ(float_to_int64(-2.7), -2);
    EXPECT_EQ(float_to_int64(2.7), 2);
    EXPECT_EQ(float_to_int64(-9223372036854775808.0), INT64_MIN);
    // The largest double below 2^63; the next one up is 2^63 itself, refused in the table below.
    EXPECT_EQ(float_to_int64(9223372036854774784.0), 9223372036854774784);
    // The range applies to the truncated value: -2147483648.9 becomes INT_MIN and fits, while
    // -2147483649.0 at the end does not.
    EXPECT_EQ(float_to_int(-2147483648.9), INT_MIN);
    EXPECT_EQ(float_to_int(2147483647.9), INT_MAX);
    struct Case {
        double value;
        const char* message;
    } cases[] = {
        {NAN, "cannot convert float nan to integer"},
        {-INFINITY, "cannot convert float -inf to integer"},
        {9223372036854775808.0, "float 9.223372036854776e+18 is out of range for an integer"},
        {1e300, "float 1e+300 is out of range for an integer"},
    };
    for (const auto& c : cases) {
        try {
            float_to_int64(c.value);
            // Reached only when nothing was thrown, so a silent conversion fails the test too.
            ADD_FAILURE() << c.message;
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_THROW(Value(c.value).as_int(), ValueError) << c.message;
    }
    EXPECT_THROW(float_to_int(2147483648.0), ValueError);
    EXPECT_THROW(float_to_int(-2147483649.0), ValueError);
}

TEST(Value, ContainersAreSharedUntilDeepCopied) {
    Value m = Value::map({{"a", Value::list({1, 2})}});
    Value alias = m;
    Value inner = m["a"];
    // inner is a handle to the list inside m, so the append shows through alias as well.
    inner.append(3);
    EXPECT_EQ(alias["a"].size(), 3u);
    Value copy = m.deep_copy();
    copy["a"].append(4);
    EXPECT_EQ(m["a"].size(), 3u);
    EXPECT_TRUE(alias.same(m));
    EXPECT_FALSE(copy.same(m));
}

TEST(Value, EqualityFollowsPython) {
    EXPECT_EQ(Value(1), Value(1.0));
    // Here a bool stays apart from the numbers, unlike Python's own True == 1.
    EXPECT_NE(Value(true), Value(1));
    EXPECT_NE(Value::tuple({1}), Value::list({1}));
    EXPECT_EQ(Value::set({"a", "b"}), Value::set({"b", "a", "a"}));
    EXPECT_EQ(Value::set({"a", "a"}).size(), 1u);
}

TEST(Value, ReprFollowsPython) {
    Value v = Value::map({{"k", Value::list({1, 2.0, "it's", true, Value()})},
                          {"t", Value::tuple({1})}, {"s", Value::set()}});
    // An apostrophe switches the quotes to double, a one-element tuple keeps its comma, and an
    // empty set is not written as {}.
    EXPECT_EQ(v.repr(), "{'k': [1, 2.0, \"it's\", True, None], 't': (1,), 's': set()}");
    EXPECT_EQ(Value("x").str(), "x");
}

// A text from outside shown on a terminal: what the terminal would act on is escaped, the rest,
// backslashes and characters beyond ASCII included, stays; shown quoted (repr), quotes and
// backslashes are escaped too.
TEST(PrintableText, EscapesWhatATerminalActsOn) {
    const struct Case {
        // The input is a std::string so that the case with an embedded NUL keeps its full length.
        // Some literals below are split in two because a hex escape would otherwise swallow the
        // digits or letters after it.
        std::string text, printable, repr;
    } cases[] = {
        {"/home/me/caf\xc3\xa9 \xe2\x82\xac\\x", "/home/me/caf\xc3\xa9 \xe2\x82\xac\\x", "'/home/me/caf\xc3\xa9 \xe2\x82\xac\\\\x'"},
        {"a\x1b[31m\n\tb\r\x7f", "a\\x1b[31m\\n\\tb\\r\\x7f", "'a\\x1b[31m\\n\\tb\\r\\x7f'"},
        {std::string("nul\0end", 7), "nul\\x00end", "'nul\\x00end'"},
        // C1 controls as characters (U+009B, U+0085) and a lone 8-bit CSI byte.
        {"\xc2\x9b" "2J\xc2\x85", "\\x9b2J\\x85", "'\\x9b2J\\x85'"},
        {"\x9b" "2J", "\\x9b2J", "'\\x9b2J'"},
        // Bidirectional overrides, isolates and marks; line and paragraph separators.
        {"txt.\xe2\x80\xaegpj", "txt.\\u202egpj", "'txt.\\u202egpj'"},
        {"\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8f\xd8\x9c", "\\u2066x\\u2069\\u200f\\u061c", "'\\u2066x\\u2069\\u200f\\u061c'"},
        {"a\xe2\x80\xa8" "b\xe2\x80\xa9", "a\\u2028b\\u2029", "'a\\u2028b\\u2029'"},
        // Bytes of no character: stray, cut short, overlong, an encoded surrogate.
        {"--\xff\xfe", "--\\xff\\xfe", "'--\\xff\\xfe'"},
        {"\xe2\x80", "\\xe2\\x80", "'\\xe2\\x80'"},
        {"\xc0\xaf", "\\xc0\\xaf", "'\\xc0\\xaf'"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80", "'\\xed\\xa0\\x80'"},
        {"it's", "it's", "\"it's\""},
        {"it's \"q\"", "it's \"q\"", "'it\\'s \"q\"'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printable_text(c.text), c.printable) << c.printable;
        EXPECT_EQ(repr_text(c.text), c.repr) << c.printable;
    }
}

TEST(ValueMap, KeepsInsertionOrderAndReplacesInPlace) {
    ValueMap m{{"b", 1}, {"a", 2}};
    // Replacing b keeps its first place; only new keys go to the end.
    m.set("b", 3);
    m.set("c", 4);
    EXPECT_EQ(m.keys(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(m.at("b"), Value(3));
    EXPECT_THROW(m.at("zz"), KeyError);
}

// Large maps are indexed: lookups, replacement in place, erasing and copying behave as for small ones.
TEST(ValueMap, LargeMapsKeepOrderAndFindEveryKey) {
    ValueMap m;
    for (int i = 0; i < 40; ++i) m.set("k" + std::to_string(i), i);
    m.set("k3", 300);
    EXPECT_TRUE(m.erase("k5"));
    EXPECT_FALSE(m.erase("k5"));
    EXPECT_TRUE(m.erase("k0"));
    m["k5"] = 5;  // back, now last
    ValueMap copy = m;
    copy.set("k7", 700);
    EXPECT_EQ(m.at("k7"), Value(7));
    for (const ValueMap* map : {&m, &copy}) {
        // 40 keys less k5 and k0, plus k5 again, make 39. With k0 gone the order starts k1, k2,
        // k3, hence k3 at position 2.
        std::vector<std::string> keys = map->keys();
        ASSERT_EQ(keys.size(), 39u);
        EXPECT_EQ(keys.front(), "k1");
        EXPECT_EQ(keys[2], "k3");
        EXPECT_EQ(keys.back(), "k5");
        // Comparing addresses shows that lookup lands on the entry at that position, which a stale
        // index after the erasures would miss.
        for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(&map->at(keys[i]), &(map->begin() + i)->second);
        EXPECT_EQ(map->find("k0"), nullptr);
    }
    EXPECT_EQ(m.at("k3"), Value(300));
    // Clearing must empty the index too, or k1 would still be found or could not be added afresh.
    m.clear();
    EXPECT_FALSE(m.contains("k1"));
    m.set("k1", 1);
    EXPECT_EQ(m.keys(), std::vector<std::string>{"k1"});
}

TEST(Value, SetsDropEqualElementsOfAnySize) {
    ValueList items;
    for (int i = 0; i < 1000; ++i) items.push_back(Value(i % 100));
    items.push_back(Value(5.0));   // equal to 5
    items.push_back(Value(true));  // a bool is never a number
    items.push_back(Value(NAN));   // never equal, not even to itself
    items.push_back(Value(NAN));
    Value set = Value::set(std::move(items));
    // 100 distinct integers, the bool and two NaNs make 103; 5.0 merges into 5.
    EXPECT_EQ(set.size(), 103u);
    // The first of two equal elements stays, so position 5 still holds the integer and not 5.0.
    EXPECT_TRUE(set[5].is_int());
}
