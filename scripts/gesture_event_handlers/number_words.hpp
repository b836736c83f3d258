#pragma once
// Number words of English dictation written as digits: "twenty one" -> "21", "three hundred and
// five" -> "305", "two thousand and twenty four" -> "2024", "twenty first" -> "21st", "three
// point one four" -> "3.14". Everything else of the text is kept as it is.
//
// Choices:
// - Words are matched without regard to case; a hyphen joins number words ("twenty-one").
// - "and" belongs to a number only after "hundred" or a larger scale word and before a smaller
//   number word; otherwise it stays a word ("one and two" -> "1 and 2").
// - A number ends where the words stop forming one: "one two" -> "1 2", "nineteen eighty" ->
//   "19 80". Punctuation after a word ends the number there and is kept ("five, six" -> "5, 6").
// - Ordinals become digits with their suffix ("third" -> "3rd", "hundredth" -> "100th"); "second"
//   alone stays a word, as it is as often the unit of time ("wait a second").
// - "point" followed by digit words gives decimals; "point" anywhere else stays a word.
#include <string>

namespace vexmoro {

class NumberWordConverter {
public:
    std::string convert(const std::string& text) const;
};

}  // namespace vexmoro
