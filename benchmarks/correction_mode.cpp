// Correction mode over one dictated phrase: the shipped table on a phrase of 12 words and on one
// of 160k characters, and a table of 50 patterns that backtrack without end on 41 characters.
#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>
#include <string>

#include "gesture_event_handlers/correction_mode.hpp"
#include "support/data_root.hpp"

using namespace vexmoro;

namespace {

std::string long_phrase(size_t characters) {
    std::string text;
    while (text.size() < characters) text += "2 plus 2 equals 4 comma 50 percent of café dash crème um ";
    return text.substr(0, characters);
}

void correct(benchmark::State& state, const std::string& phrase) {
    CorrectionMode mode;
    // The catastrophic table prints a line per rule and phrase; that is not what is measured.
    std::ostringstream sink;
    auto* console = std::cout.rdbuf(sink.rdbuf());
    for (auto _ : state) {
        benchmark::DoNotOptimize(mode.transform_current_phrase(phrase));
        sink.str("");
    }
    std::cout.rdbuf(console);
}

void shipped_table_12_words(benchmark::State& state) {
    testing::ScopedDataRoot root;
    correct(state, "hello comma i said um the answer is 50 percent full stop");
}

void shipped_table_160k_characters(benchmark::State& state) {
    testing::ScopedDataRoot root;
    correct(state, long_phrase(160000));
}

void catastrophic_table_41_characters(benchmark::State& state) {
    testing::ScopedDataRoot root;
    const char* bases[] = {"(a+)+$",    "(a|aa)+$",   "(a|a?)+$", "(\\\\w+\\\\s?)+$", "(a*)*$",
                           "(a+a+)+$", "(?:a+)+\\\\d", "(.*a){20}$", "([a-z]+)*$",   "((a)+)+$"};
    std::string rules;
    for (int i = 0; i < 50; ++i) rules += "\"" + std::string(bases[i % 10]) + "(?#" + std::to_string(i) + ")\": \"x\",";
    rules.pop_back();
    root.write_file("correction_mode.json", "{\"single_words\": {}, \"multiple_words\": {" + rules + "}}");
    correct(state, std::string(40, 'a') + "!");
}

}  // namespace

BENCHMARK(shipped_table_12_words)->Unit(benchmark::kMicrosecond);
BENCHMARK(shipped_table_160k_characters)->Unit(benchmark::kMillisecond);
BENCHMARK(catastrophic_table_41_characters)->Unit(benchmark::kMillisecond);
