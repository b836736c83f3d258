// The program itself, as a user runs it, on a copy of the shipped data folder: a voice command
// spoken into its microphone (a private null sink) switches the mode, and the new mode is stored.
// There is no camera here, so this also shows that voice commands work without one.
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
#include "support/data_root.hpp"

namespace vexmoro {
namespace {

using namespace std::chrono_literals;

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool have_display() { return std::getenv("DISPLAY") != nullptr && std::system("xdpyinfo >/dev/null 2>&1") == 0; }

TEST(SpeechProgram, ASpokenCommandSwitchesTheModeOfTheRunningProgram) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (tools/test.sh starts one)";
    if (!testing::PrivateSink::server_reachable()) GTEST_SKIP() << "needs a PulseAudio server (tools/test.sh starts one)";
    if (!testing::have_speech_tools()) GTEST_SKIP() << "needs espeak-ng and sox";
    testing::ScopedDataRoot root;
    const std::string window = "Vexmoro speech test " + std::to_string(::getpid());
    root.set_config("general/view/window_name", Value(window));
    // A mode of voice commands only: its frames need no face finding, so a machine busy with other
    // work still runs enough frames while the phrase is heard.
    root.set("mode_controller.json", "modes/voice", Value::list({Value("voice_scroll_mode"), Value("voice_next_mode")}));
    root.set("mode_controller.json", "iteration_order/voice", Value("nose_pointer"));
    root.set("mode_controller.json", "mode_labels/voice", Value("Voice commands only"));
    root.set("mode_controller.json", "current_mode", Value("voice"));
    testing::PrivateSink sink;
    ASSERT_TRUE(sink.ready());

    const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vexmoro_api").string();
    const std::string dir = root.root();
    auto running = std::async(std::launch::async, [&] {
        return std::system(("cd '" + dir + "' && VEXMORO_ROOT='" + dir + "' timeout -k 5 90 '" + program +
                            "' > out.txt 2> err.txt")
                               .c_str());
    });
    const bool listening = testing::eventually_for(30s, [&] { return sink.recorded_from(); });
    std::string mode;
    int attempts = 0;
    if (listening) {
        const int rate = static_cast<int>(make_portaudio_input()->default_sample_rate());
        const std::string clip = testing::speech_wav("scroll mode", "en-us", rate, 0.5);
        // Said again when it was not understood, as a user would; on a machine busy with other
        // work the sound server may drop part of a clip.
        for (attempts = 1; attempts <= 3 && mode != "nose_scroll_zoom"; ++attempts) {
            EXPECT_TRUE(sink.play(clip));
            testing::eventually_for(5s, [&] {
                mode = root.read_json("mode_controller.json")["current_mode"].str();
                return mode == "nose_scroll_zoom";
            });
        }
    }
    // Esc in the window ends the program; closing the window does too.
    std::system(("w=$(xdotool search --name '" + window + "' 2>/dev/null | head -1); "
                 "[ -n \"$w\" ] && xdotool windowactivate --sync $w key Escape 2>/dev/null; sleep 2; "
                 "wmctrl -c '" + window + "' 2>/dev/null")
                    .c_str());
    const int status = running.get();
    const std::string out = read_text(dir + "/out.txt");
    ASSERT_TRUE(listening) << out << read_text(dir + "/err.txt");
    EXPECT_EQ(mode, "nose_scroll_zoom") << out << read_text(dir + "/err.txt");
    if (attempts > 2) std::cout << "the command was understood at attempt " << attempts - 1 << "\n";
    EXPECT_EQ(status, 0) << out << read_text(dir + "/err.txt");
    EXPECT_EQ(root.read_json("mode_controller.json")["current_mode"], Value("nose_scroll_zoom"));
    EXPECT_NE(out.find("Speech Active: True\n"), std::string::npos) << out;
    EXPECT_NE(out.find(": pocketsphinx listens for the "), std::string::npos) << out;
    EXPECT_NE(out.find("VX Stopped\n"), std::string::npos) << out;
}

// The speaker files are checked while the program loads, before the camera opens.
TEST(SpeechProgram, AMissingSpeakerFileStopsTheLoadBeforeTheCameraOpens) {
    testing::ScopedDataRoot root;
    root.remove_file("speaker_data.csv");
    const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vexmoro_api").string();
    const std::string dir = root.root();
    const std::string run = "cd '" + dir + "' && DISPLAY= VEXMORO_ROOT='" + dir + "' timeout -k 5 60 '" + program +
                            "' > out.txt 2> err.txt";
    const int status = std::system(run.c_str());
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
