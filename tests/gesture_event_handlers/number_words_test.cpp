// Dictated number words written as digits.
#include <gtest/gtest.h>

#include "gesture_event_handlers/number_words.hpp"

namespace vexmoro {
namespace {

TEST(NumberWordConverter, ConvertsNumberWordsAndKeepsEverythingElse) {
    // A scale word multiplies what precedes it, so "nineteen hundred" is 19 * 100 = 1900. Words
    // that cannot combine start a new number, as in "19 80". In "two thousand three thousand" the
    // sum reaches 2000 + 3 = 2003, and the repeated scale stays a word. "second" is an ordinal
    // only when it completes a tens word: "twenty second" gives 22nd, but "one second" gives "1
    // second". A decimal needs digits on both sides of "point".
    const std::pair<std::string, std::string> cases[] = {
        {"twenty one", "21"},
        {"three hundred and five", "305"},
        {"three hundred five", "305"},
        {"two thousand and twenty four", "2024"},
        {"one million two hundred thousand", "1200000"},
        {"nineteen hundred", "1900"},
        {"twenty-one apples", "21 apples"},
        {"Forty Two", "42"},
        {"zero", "0"},
        {"add five and six", "add 5 and 6"},
        {"one two three", "1 2 3"},
        {"nineteen eighty", "19 80"},
        {"twenty twenty", "20 20"},
        {"five, six.", "5, 6."},
        {"hundred", "hundred"},
        {"a hundred", "a hundred"},
        {"thousand million", "thousand million"},
        {"two million three thousand", "2003000"},
        {"two thousand three thousand", "2003 thousand"},
        {"and one", "and 1"},
        {"one hundred and", "100 and"},
        // Ordinals.
        {"the first time", "the 1st time"},
        {"twenty first", "21st"},
        {"the third and the twelfth", "the 3rd and the 12th"},
        {"one hundredth", "100th"},
        {"twenty second floor", "22nd floor"},
        {"wait a second", "wait a second"},
        {"one second", "1 second"},
        {"first second", "1st second"},
        // Decimals.
        {"three point one four", "3.14"},
        {"zero point five.", "0.5."},
        {"point five", "point 5"},
        {"three point", "3 point"},
        // Not numbers.
        {"someone oneself tone", "someone oneself tone"},
        {"open the file", "open the file"},
        {"", ""},
        {"  two  spaces ", "  2  spaces "},
        {"café", "café"},
    };
    // One const converter serves every row, so no phrase may leave state behind that alters the
    // next.
    const NumberWordConverter converter;
    for (const auto& [in, out] : cases) EXPECT_EQ(converter.convert(in), out) << in;
}

}  // namespace
}  // namespace vexmoro
