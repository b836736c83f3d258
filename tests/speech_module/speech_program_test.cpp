// The program itself, as a user runs it, on a copy of the shipped data folder: a voice command
// spoken into its microphone (a private null sink) switches the mode, and the new mode is stored;
// also from the idle mode, where the camera rests and only the voice is heard. There is no camera
// here, so this also shows that voice commands work without one.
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

namespace vexmoro {
namespace {

using namespace std::chrono_literals;

using testing::have_display;
using testing::read_text;

struct SpokenSwitch {
    const char* name;
    // The mode the program starts in (stored, so the next start begins there); "voice" is one of
    // the test's own that holds only the voice commands below.
    const char* start;
    const char* phrase;
    const char* reached;
};

void PrintTo(const SpokenSwitch& s, std::ostream* os) { *os << s.name; }

class SpokenModeSwitch : public ::testing::TestWithParam<SpokenSwitch> {};

TEST_P(SpokenModeSwitch, ASpokenCommandSwitchesTheModeOfTheRunningProgram) {
    const SpokenSwitch& c = GetParam();
    if (!have_display()) GTEST_SKIP() << "needs an X display (tools/test.sh starts one)";
    if (!testing::PrivateSink::server_reachable()) GTEST_SKIP() << "needs a PulseAudio server (tools/test.sh starts one)";
    if (!testing::have_speech_tools()) GTEST_SKIP() << "needs espeak-ng and sox";
    // The program's window takes the focus: on a display of its own no other test's key (an Esc
    // still held down, say) reaches it and ends the program before it has heard anything.
    testing::ScopedPrivateDisplay own_display;
    if (!own_display.ok()) GTEST_SKIP() << "needs Xvfb and openbox";
    testing::ScopedDataRoot root;
    const std::string window = "Vexmoro speech test " + std::to_string(::getpid());
    root.set_config("general/view/window_name", Value(window));
    if (std::string(c.start) == "voice") {
        testing::start_in_voice_mode(root, {"voice_scroll_mode", "voice_next_mode"}, "nose_pointer");
    } else {
        root.set("mode_controller.json", "current_mode", Value(c.start));
    }
    testing::PrivateSink sink;
    ASSERT_TRUE(sink.ready());

    const std::string dir = root.root();
    auto running = testing::start_program(root, 90);
    const bool listening = testing::eventually_for(30s, [&] { return sink.recorded_from(); });
    std::string mode;
    int attempts = 0;
    if (listening) {
        const int rate = static_cast<int>(make_portaudio_input()->default_sample_rate());
        const std::string clip = testing::speech_wav(c.phrase, "en-us", rate, 0.5);
        // Said again when it was not understood, as a user would; on a machine busy with other
        // work (the whole suite in parallel) the sound server may drop part of a clip and the
        // recogniser may lag, so it is said up to five times, with time to catch up after each.
        for (attempts = 1; attempts <= 5 && mode != c.reached; ++attempts) {
            EXPECT_TRUE(sink.play(clip));
            testing::eventually_for(8s, [&] {
                mode = root.read_json("mode_controller.json")["current_mode"].str();
                return mode == c.reached;
            });
        }
    }
    testing::close_program_window(window);
    const int status = running.get();
    const std::string out = read_text(dir + "/out.txt");
    ASSERT_TRUE(listening) << out << read_text(dir + "/err.txt");
    EXPECT_EQ(mode, c.reached) << out << read_text(dir + "/err.txt");
    if (mode == c.reached && attempts > 2) std::cout << "the command was understood at attempt " << attempts - 1 << "\n";
    EXPECT_EQ(status, 0) << out << read_text(dir + "/err.txt");
    EXPECT_EQ(root.read_json("mode_controller.json")["current_mode"], Value(c.reached));
    EXPECT_NE(out.find("Speech Active: True\n"), std::string::npos) << out;
    EXPECT_NE(out.find(": pocketsphinx listens for the "), std::string::npos) << out;
    EXPECT_NE(out.find("VX Stopped\n"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    SpeechProgram, SpokenModeSwitch,
    ::testing::Values(SpokenSwitch{"FromAModeOfVoiceCommands", "voice", "scroll mode", "nose_scroll_zoom"},
                      SpokenSwitch{"FromTheIdleMode", "idle", "scroll mode", "nose_scroll_zoom"}),
    [](const ::testing::TestParamInfo<SpokenSwitch>& info) { return std::string(info.param.name); });

// The speaker files are checked while the program loads, before the camera opens.
TEST(SpeechProgram, AMissingSpeakerFileStopsTheLoadBeforeTheCameraOpens) {
    testing::ScopedDataRoot root;
    root.remove_file("speaker_data.csv");
    const std::string dir = root.root();
    const int status = testing::start_program(root, 60, "DISPLAY=").get();
    EXPECT_NE(status, 0);
    const std::string err = read_text(dir + "/err.txt");
    EXPECT_NE(err.find("FileNotFoundError: [Speech Module] " + root.data_dir() + "/speaker_data.csv not found\n"),
              std::string::npos)
        << err;
    const std::string out = read_text(dir + "/out.txt");
    EXPECT_EQ(out.find("camera"), std::string::npos) << out;
    EXPECT_EQ(out.find("VX Exception Stopped"), std::string::npos) << out;
}

}  // namespace
}  // namespace vexmoro
