// The real microphone path: PortAudio's default input reads what is played into a PulseAudio null
// sink, and a spoken phrase goes through the listener and pocketsphinx to a speech event. Needs the
// PulseAudio server that tools/test.sh starts; skips without one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>

#include "core/model.hpp"
#include "core/run_context.hpp"
#include "gesture_events/event_registry.hpp"
#include "speech_module/ask_qelo.hpp"
#include "speech_module/listener_fakes.hpp"
#include "speech_module/null_sink.hpp"
#include "speech_module/speech_clips.hpp"
#include "speech_module/speech_landmark_detector.hpp"
#include "speech_module/speech_module.hpp"
#include "support/data_root.hpp"

namespace vexmoro {
namespace {

using namespace std::chrono_literals;

// Starting the library leaves the process's error stream where it is: other threads report on it
// meanwhile (a refused mode, a failed key), and what they write must not be lost.
TEST(PortAudioLibrary, StartingItLeavesTheErrorStreamWhereItIs) {
    struct stat before {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &before), 0);
    std::atomic<bool> done{false};
    std::atomic<int> elsewhere{0};
    std::thread watcher([&] {
        while (!done) {
            struct stat now {};
            if (::fstat(STDERR_FILENO, &now) != 0 || now.st_dev != before.st_dev || now.st_ino != before.st_ino)
                ++elsewhere;
        }
    });
    for (int i = 0; i < 5; ++i) {
        try {
            make_portaudio_input()->default_sample_rate();
        } catch (const AudioError&) {
            // No input device here: the library started and stopped all the same.
        }
    }
    done = true;
    watcher.join();
    EXPECT_EQ(elsewhere, 0);
}

class Microphone : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::PrivateSink::server_reachable()) GTEST_SKIP() << "needs a PulseAudio server (tools/test.sh starts one)";
        sink = std::make_unique<testing::PrivateSink>();
        ASSERT_TRUE(sink->ready());
        Ask_QELO::shut_down();
    }
    void TearDown() override { Ask_QELO::shut_down(); }
    std::unique_ptr<testing::PrivateSink> sink;
};

// What is played into the sink arrives at PortAudio's default input, sample for sample.
TEST_F(Microphone, PortAudioReadsWhatThePrivateSinkPlays) {
    auto input = make_portaudio_input();
    const int rate = static_cast<int>(input->default_sample_rate());
    ASSERT_GT(rate, 0);
    const std::string clip = testing::clip_folder() + "/ramp.wav";
    std::vector<int16_t> played(static_cast<std::size_t>(rate / 2));
    for (std::size_t i = 0; i < played.size(); ++i) played[i] = static_cast<int16_t>(1000 + (i * 37) % 20000);
    {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(clip.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        sf_write_short(file, played.data(), static_cast<sf_count_t>(played.size()));
        sf_close(file);
    }
    std::mutex mutex;
    std::vector<int16_t> heard;
    std::vector<std::size_t> block_sizes;
    auto stream = input->open_default_input(rate, 8000, [&](const int16_t* samples, std::size_t frames, AudioBlockStatus) {
        std::lock_guard<std::mutex> lock(mutex);
        heard.insert(heard.end(), samples, samples + frames);
        block_sizes.push_back(frames);
    });
    ASSERT_TRUE(sink->play(clip));
    std::this_thread::sleep_for(500ms);
    stream.reset();
    std::lock_guard<std::mutex> lock(mutex);
    for (std::size_t size : block_sizes) EXPECT_EQ(size, 8000u);
    // The sink may still be waking up when the clip starts; from a stretch in its middle on, every
    // sample must have arrived unchanged.
    const auto middle = played.begin() + static_cast<std::ptrdiff_t>(played.size() / 2);
    const auto found = std::search(heard.begin(), heard.end(), middle, middle + 200);
    ASSERT_NE(found, heard.end()) << "the clip was not heard";
    ASSERT_GE(heard.end() - found, played.end() - middle);
    EXPECT_TRUE(std::equal(middle, played.end(), found));
}

// From the speaker's mouth to the event: espeak-ng's "scroll mode" played into the sink is heard by
// PortAudio, recognised by pocketsphinx in the listener, turned into a speech gesture by the speech
// module and fires the speech event's trigger.
TEST_F(Microphone, ASpokenPhraseFiresItsSpeechEvent) {
    if (!testing::have_speech_tools()) GTEST_SKIP() << "needs espeak-ng and sox";
    testing::ScopedDataRoot root;
    Ask_QELO::set_up_component();
    RunContext context;
    Model model;
    model.add_module("speech", SpeechModule::module_class().create(context));
    model.add_gesture("speech", "scroll mode", {Primitive{"scroll mode", true}});
    auto event = GestureEvents::get_event("SpeechEvent")(Value::map({{"phrase", Value("scroll mode")}}), context);
    std::atomic<int> calls{0};
    event->set_trigger_functions({{"scroll mode", [&](const std::vector<Value>&) { ++calls; }}});
    event->set_bodypart_names({{"speech", "speech"}});
    model.switch_events({}, {{"scroll", event}});
    Ask_QELO* listener = Ask_QELO::existing();
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(testing::eventually_for(10s, [&] { return sink->recorded_from(); }));

    const std::string clip = testing::speech_wav("scroll mode", "en-us", listener->samplerate(), 0.5);
    ASSERT_FALSE(clip.empty());
    // Frames go on while the clip plays, as in the running system.
    auto playing = std::async(std::launch::async, [&] { return sink->play(clip); });
    const auto deadline = std::chrono::steady_clock::now() + 8s;
    while (std::chrono::steady_clock::now() < deadline &&
           (calls == 0 || playing.wait_for(0ms) != std::future_status::ready)) {
        model.process_frame(cv::Mat());
        std::this_thread::sleep_for(30ms);
    }
    EXPECT_TRUE(playing.get());
    EXPECT_EQ(calls, 1) << "last phrase: \"" << listener->current_phrase() << "\"";
    model.switch_events({"scroll"}, {});
    EXPECT_FALSE(listener->get_is_running());
}

// With no sound server and no sound card there is no input device: one line, and no voice.
TEST(NoMicrophone, TheDetectorSaysWhyAndTheSystemRunsOnWithoutVoice) {
    testing::ScopedEnv no_server("PULSE_SERVER", "unix:/nonexistent/vexmoro");
    try {
        make_portaudio_input()->default_sample_rate();
        GTEST_SKIP() << "this machine has an input device of its own";
    } catch (const AudioError&) {
    }
    testing::ScopedDataRoot root;
    Ask_QELO::shut_down();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    SpeechLandmarkDetector detector;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Speech Module] voice commands are off: No default input device\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Speech Active: True\n");
    RawData raw;
    detector.get_raw_data(raw, cv::Mat());
    EXPECT_EQ(raw.get_data("speech")->begin()->first, "");
}

}  // namespace
}  // namespace vexmoro
