// Speech input costs and delays, on the listener with the real pocketsphinx model and grammar of the
// shipped data folder.
//
//   Latency   espeak-ng clips of the shipped commands fed to the listener in real time (8000-frame
//             blocks at 44.1 kHz, each delivered when its last sample would have been recorded)
//             while a frame loop runs the speech module at 30 frames per second: the time from
//             the end of speech to the speech event's trigger, and from the arrival of the block
//             that holds the end of speech to the trigger.
//   Silence   the listener on the default microphone (PortAudio; a PulseAudio null sink under
//             tools/test.sh, or the fake microphone fed with silence when no server answers) for
//             ten seconds: CPU time of the whole process per second, as a share of one core.
//
//   cmake --build build --target bench_speech && ./build/bench_speech
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>

#include "core/model.hpp"
#include "core/run_context.hpp"
#include "gesture_events/event_registry.hpp"
#include "speech_module/ask_qelo.hpp"
#include "speech_module/listener_fakes.hpp"
#include "speech_module/speech_clips.hpp"
#include "speech_module/speech_module.hpp"
#include "speech_module/speech_phrases.hpp"
#include "support/data_root.hpp"

namespace vexmoro {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRate = 44100;
constexpr int kBlock = Ask_QELO::kBlockFrames;

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The index after the last sample louder than the quiet between words.
std::size_t end_of_speech(const std::vector<int16_t>& samples) {
    for (std::size_t i = samples.size(); i > 0; --i) {
        if (std::abs(samples[i - 1]) > 300) return i;
    }
    return 0;
}

// A model with the speech module and one speech event per command, recording when each fires.
struct SpeechLoop {
    explicit SpeechLoop(const std::vector<std::string>& phrases) {
        model.add_module("speech", SpeechModule::module_class().create(context));
        for (const auto& phrase : phrases) {
            model.add_gesture("speech", phrase, {Primitive{phrase, true}});
            auto event = GestureEvents::get_event("SpeechEvent")(Value::map({{"phrase", Value(phrase)}}), context);
            event->set_trigger_functions({{phrase, [this, phrase](const std::vector<Value>&) {
                                               std::lock_guard<std::mutex> lock(mutex);
                                               fired.emplace_back(phrase, Clock::now());
                                           }}});
            event->set_bodypart_names({{"speech", "speech"}});
            model.switch_events({}, {{phrase, event}});
        }
    }
    RunContext context;
    Model model;
    std::mutex mutex;
    std::vector<std::pair<std::string, Clock::time_point>> fired;
};

void Latency(benchmark::State& state) {
    if (!testing::have_speech_tools()) {
        state.SkipWithError("needs espeak-ng and sox");
        return;
    }
    testing::ScopedDataRoot root;
    testing::ListenerFixture fx;
    fx.mic->rate = kRate;
    fx.model.reset();
    ScopedSpeechModelLoader real_model(load_speech_model);
    const std::vector<std::string> phrases = configured_phrases();
    SpeechLoop loop(phrases);
    auto microphone = fx.mic;
    if (!testing::eventually([&] { return microphone->open(); })) {
        state.SkipWithError("the listener did not open the microphone");
        return;
    }
    std::vector<double> from_speech, from_block;
    int missed = 0;
    for (auto _ : state) {
        for (const char* command : {"pointer mode", "scroll mode", "click", "double click", "resume", "keys mode"}) {
            const std::vector<int16_t> clip = testing::speech_clip(command, "en-us", kRate, 0.5, 1.5);
            const std::size_t speech_end = end_of_speech(clip);
            {
                std::lock_guard<std::mutex> lock(loop.mutex);
                loop.fired.clear();
            }
            const auto start = Clock::now();
            std::atomic<bool> fed{false};
            std::thread feeder([&] {
                for (std::size_t at = 0; at + kBlock <= clip.size(); at += kBlock) {
                    std::this_thread::sleep_until(start + std::chrono::microseconds((at + kBlock) * 1000000LL / kRate));
                    microphone->push(std::vector<int16_t>(clip.begin() + at, clip.begin() + at + kBlock));
                }
                fed = true;
            });
            while (!fed) {
                loop.model.process_frame(cv::Mat());
                std::this_thread::sleep_for(33ms);
            }
            feeder.join();
            std::lock_guard<std::mutex> lock(loop.mutex);
            auto hit = std::find_if(loop.fired.begin(), loop.fired.end(), [&](const auto& f) { return f.first == command; });
            if (hit == loop.fired.end()) {
                std::cout << "missed: " << command << "\n";
                ++missed;
                continue;
            }
            const auto spoken = start + std::chrono::microseconds(speech_end * 1000000LL / kRate);
            const std::size_t block_end = (speech_end + kBlock - 1) / kBlock * kBlock;
            const auto arrived = start + std::chrono::microseconds(block_end * 1000000LL / kRate);
            from_speech.push_back(std::chrono::duration<double>(hit->second - spoken).count());
            from_block.push_back(std::chrono::duration<double>(hit->second - arrived).count());
            std::cout << command << ": " << from_speech.back() << " s after the end of speech\n";
        }
    }
    auto mean = [](const std::vector<double>& v) { return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / v.size(); };
    auto worst = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    state.counters["end_of_speech_to_trigger_mean_s"] = mean(from_speech);
    state.counters["end_of_speech_to_trigger_max_s"] = worst(from_speech);
    state.counters["block_arrival_to_trigger_mean_s"] = mean(from_block);
    state.counters["block_arrival_to_trigger_max_s"] = worst(from_block);
    state.counters["commands_missed"] = missed;
    Ask_QELO::shut_down();
}
BENCHMARK(Latency)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

void Silence(benchmark::State& state) {
    testing::ScopedDataRoot root;
    Ask_QELO::shut_down();
    const bool real_microphone = std::system("pactl info >/dev/null 2>&1") == 0;
    std::optional<testing::ListenerFixture> fake;
    if (!real_microphone) {
        fake.emplace();
        fake->mic->rate = kRate;
        fake->model.reset();
    }
    std::optional<ScopedSpeechModelLoader> real_model;
    if (fake) real_model.emplace(load_speech_model);
    Ask_QELO& listener = Ask_QELO::get();
    listener.start();
    std::this_thread::sleep_for(2s);  // the stream opens and settles
    double share = 0;
    for (auto _ : state) {
        const double cpu_before = process_cpu_seconds();
        const auto start = Clock::now();
        std::thread feeder;
        if (fake) {
            feeder = std::thread([&] {
                const std::vector<int16_t> silence(kBlock, 0);
                for (int i = 1; Clock::now() - start < 10s; ++i) {
                    std::this_thread::sleep_until(start + std::chrono::microseconds(i * kBlock * 1000000LL / kRate));
                    fake->mic->push(silence);
                }
            });
        }
        std::this_thread::sleep_for(10s);
        if (feeder.joinable()) feeder.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        share = (process_cpu_seconds() - cpu_before) / seconds;
    }
    state.counters["cpu_share_of_one_core_percent"] = 100 * share;
    state.counters["real_microphone"] = real_microphone ? 1 : 0;
    Ask_QELO::shut_down();
}
BENCHMARK(Silence)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace vexmoro
