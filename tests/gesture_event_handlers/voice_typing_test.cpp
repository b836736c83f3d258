// Voice typing end to end: dictated clips (espeak-ng) played into a null sink of this test's own,
// heard by the real listener through PortAudio, recognised, and typed through the X11 back end into
// a window on a private X server, which reads the text back.
#include <gtest/gtest.h>

#include <chrono>

#include "gesture_event_handlers/correction_mode.hpp"
#include "gesture_event_handlers/transcription.hpp"
#include "speech_module/ask_qelo.hpp"
#include "speech_module/listener_fakes.hpp"
#include "speech_module/null_sink.hpp"
#include "speech_module/speech_clips.hpp"
#include "speech_module/voice_data.hpp"
#include "support/data_root.hpp"
#include "support/null_window.hpp"
#include "tools/view.hpp"
// X11's macros must come after the project's headers.
#include "platform/private_x_server.hpp"
#include "support/key_window.hpp"
#include "support/x11_services.hpp"

namespace vexmoro {
namespace {

using namespace std::chrono_literals;

// Dictated phrases: the pocketsphinx fallback recognises the phrases of the data folder, so the
// test's data folder names them (ones it tells apart at every sample rate).
const char* const kPhrases[] = {"hello world", "please send the report", "twenty one plus two"};

TEST(VoiceTyping, DictatedSpeechIsTypedIntoTheFocusedWindow) {
    if (!testing::PrivateSink::server_reachable()) GTEST_SKIP() << "needs a PulseAudio server (tools/test.sh starts one)";
    if (!testing::have_speech_tools()) GTEST_SKIP() << "needs espeak-ng and sox";
    testing::PrivateXServer server;
    ASSERT_TRUE(server.ok());
    testing::ScopedDataRoot root;
    testing::add_dictation_phrases(root, {std::begin(kPhrases), std::end(kPhrases)});
    testing::PrivateSink sink;
    ASSERT_TRUE(sink.ready());
    platform::ScopedServices services(testing::x11_services(server.name(), true));
    platform::input().set_cursor_pos(500, 500);
    testing::KeyWindow window(server.name());
    ASSERT_TRUE(window.ok());
    CorrectionMode::_correction_mode_running = false;
    Ask_QELO::shut_down();
    Ask_QELO::set_up_component();
    View view(true, true, std::make_unique<testing::NullWindow>());

    Transcriber transcriber(&view);
    transcriber.start_transcribe();
    Ask_QELO* listener = Ask_QELO::existing();
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(testing::eventually_for(10s, [&] { return sink.recorded_from(); }));
    // Plays a phrase; its final result comes once the pause after it is heard.
    auto say = [&](const std::string& phrase) {
        const std::string clip = testing::speech_wav(phrase, "en-us", listener->samplerate(), 0.5);
        ASSERT_FALSE(clip.empty());
        ASSERT_TRUE(sink.play(clip));
        std::this_thread::sleep_for(700ms);
    };

    // A phrase the recogniser misses or mishears (a busy machine) is said again, as a user would,
    // into a cleared window.
    auto dictate = [&](const std::string& phrase, const std::string& typed) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            window.clear();
            say(phrase);
            if (window.wait_for([&] { return window.text().find(typed) != std::string::npos; }, 4)) return;
        }
    };

    say("hello world");  // the first phrase after a start is not typed
    dictate("please send the report", "please send the report\n");
    EXPECT_EQ(window.text(), "please send the report\n");

    // With correction mode on, numbers are written as digits and no Enter follows.
    CorrectionMode correction(&view);
    correction.start_correction_mode();
    dictate("twenty one plus two", "21 + 2");
    EXPECT_EQ(window.text(), "21 + 2");
    correction.stop_correction_mode();

    transcriber.stop_transcribe();
    window.clear();
    say("hello world");
    EXPECT_EQ(window.text(), "");
    Ask_QELO::shut_down();
}

}  // namespace
}  // namespace vexmoro
