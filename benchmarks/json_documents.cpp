// Reading and writing data files of growing size: both must stay linear in the size, so a large
// hand-edited file (or a hostile one) costs seconds at most, never hours.
//
//   WideMap/<members>     parse_json of one map with that many members (about 30 bytes each)
//   LongList/<elements>   parse_json of one list of small maps
//   SetOfTexts/<elements> the list conversion to a set (the mode file's), of texts that repeat
//   Dump/<members>        dump_json of the wide map
//
//   cmake --build build --target bench_json_documents && ./build/bench_json_documents
#include <benchmark/benchmark.h>

#include <string>

#include "common/json.hpp"

namespace {

using vexmoro::Value;

std::string wide_map(int members) {
    std::string text = "{";
    for (int i = 0; i < members; ++i) {
        if (i) text += ",\n";
        text += "    \"member_" + std::to_string(i) + "\": " + std::to_string(i * 7);
    }
    return text + "}";
}

void WideMap(benchmark::State& state) {
    const std::string text = wide_map(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(vexmoro::parse_json(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(WideMap)->Arg(10000)->Arg(80000)->Arg(640000)->Unit(benchmark::kMillisecond);

void LongList(benchmark::State& state) {
    std::string text = "[";
    for (int i = 0; i < state.range(0); ++i) text += std::string(i ? "," : "") + "{\"a\": [1, 2.5, \"x\"]}";
    text += "]";
    for (auto _ : state) benchmark::DoNotOptimize(vexmoro::parse_json(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(LongList)->Arg(100000)->Arg(800000)->Unit(benchmark::kMillisecond);

void SetOfTexts(benchmark::State& state) {
    vexmoro::ValueList items;
    for (int i = 0; i < state.range(0); ++i) items.push_back(Value("event_" + std::to_string(i % 50000)));
    for (auto _ : state) benchmark::DoNotOptimize(Value::set(items));
}
BENCHMARK(SetOfTexts)->Arg(100000)->Arg(800000)->Unit(benchmark::kMillisecond);

void Dump(benchmark::State& state) {
    const Value document = vexmoro::parse_json(wide_map(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(vexmoro::dump_json(document));
}
BENCHMARK(Dump)->Arg(80000)->Arg(640000)->Unit(benchmark::kMillisecond);

}  // namespace
