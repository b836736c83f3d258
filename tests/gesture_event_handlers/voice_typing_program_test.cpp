// The program itself, as a user runs it: saying "start typing" into its microphone (a private null
// sink) enters voice typing, and a dictated sentence is typed into the window that has the focus
// on the program's display (a private X server with a window manager).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "speech_module/audio_input.hpp"
#include "speech_module/listener_fakes.hpp"
#include "speech_module/null_sink.hpp"
#include "speech_module/speech_clips.hpp"
#include "speech_module/voice_data.hpp"
#include "support/data_root.hpp"
#include "support/program_runner.hpp"
// X11's macros must come after the project's headers.
#include "platform/private_x_server.hpp"
#include "support/key_window.hpp"

namespace vexmoro {
namespace {

using namespace std::chrono_literals;

using testing::read_text;

TEST(VoiceTypingProgram, DictatedSpeechIsTypedIntoTheFocusedWindow) {
    if (!testing::PrivateSink::server_reachable()) GTEST_SKIP() << "needs a PulseAudio server (tools/test.sh starts one)";
    if (!testing::have_speech_tools()) GTEST_SKIP() << "needs espeak-ng and sox";
    testing::PrivateXServer server;
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(server.start_window_manager());
    testing::ScopedDataRoot root;
    const std::string window_name = "Vexmoro voice typing test " + std::to_string(::getpid());
    root.set_config("general/view/window_name", Value(window_name));
    // The shipped typing mode follows the voice commands.
    testing::start_in_voice_mode(root, {"voice_start_typing", "voice_typing_mode"}, "voice");
    testing::add_dictation_phrases(root, {"hello world", "please send the report"});
    testing::PrivateSink sink;
    ASSERT_TRUE(sink.ready());

    const std::string dir = root.root();
    auto running = testing::start_program(root, 120, "DISPLAY=" + testing::quoted(server.name()));
    const bool listening = testing::eventually_for(30s, [&] { return sink.recorded_from(); });
    std::string typed;
    // The program's window shows from its first frame; then a text window takes the focus.
    const bool shown = testing::eventually_for(30s, [&] {
        return !testing::command_output("DISPLAY='" + server.name() + "' xdotool search --name '" + window_name +
                                        "' 2>/dev/null")
                    .empty();
    });
    if (listening && shown) {
        testing::KeyWindow window(server.name());
        const int rate = static_cast<int>(make_portaudio_input()->default_sample_rate());
        auto say = [&](const std::string& phrase) {
            EXPECT_TRUE(sink.play(testing::speech_wav(phrase, "en-us", rate, 0.5)));
            std::this_thread::sleep_for(1s);
        };
        std::this_thread::sleep_for(500ms);
        window.focus();
        // A phrase the recogniser misses (a busy machine) is said again, as a user would.
        for (int attempt = 0; attempt < 3; ++attempt) {
            say("start typing");
            if (testing::eventually_for(5s, [&] {
                    return root.read_json("mode_controller.json")["current_mode"] == Value("voice_typing");
                }))
                break;
        }
        // The first phrase after the start may go untyped.
        say("hello world");
        for (int attempt = 0; attempt < 3; ++attempt) {
            say("please send the report");
            if (window.wait_for([&] { return window.text().find("please send the report\n") != std::string::npos; }, 5))
                break;
        }
        typed = window.text();
    }
    testing::close_program_window(window_name, server.name());
    const int status = running.get();
    const std::string out = read_text(dir + "/out.txt");
    ASSERT_TRUE(listening && shown) << out << read_text(dir + "/err.txt");
    // Only whole dictated sentences, each with its Enter.
    EXPECT_NE(typed.find("please send the report\n"), std::string::npos) << typed << out;
    std::istringstream lines(typed);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line == "hello world" || line == "please send the report") << line;
    EXPECT_TRUE(!typed.empty() && typed.back() == '\n') << typed;
    EXPECT_EQ(root.read_json("mode_controller.json")["current_mode"], Value("voice_typing"));
    EXPECT_NE(out.find("Transcriber sent Keyboard to QELO\n"), std::string::npos) << out;
    EXPECT_EQ(status, 0) << out << read_text(dir + "/err.txt");
}

}  // namespace
}  // namespace vexmoro
