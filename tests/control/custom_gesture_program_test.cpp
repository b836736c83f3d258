// The whole program with a gesture of the user's own: a swipe is recorded from a hand video through
// the program's recording call, then, in the running program, the gesture's phrase is spoken into
// its microphone (a private null sink) and the camera plays the same swipe. The swipe must press
// the key of its action, and the hand held still before it must not. The built program, trying the
// gesture out, shows its notice above the preview and runs on while it shows.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <opencv2/videoio.hpp>

#include "gesture_event_handlers/customize_gesture_notification.hpp"
#include "scene_program.hpp"
#include "speech_module/audio_input.hpp"
#include "speech_module/listener_fakes.hpp"
#include "speech_module/null_sink.hpp"
#include "speech_module/speech_clips.hpp"
#include "support/data_root.hpp"
#include "support/program_process.hpp"
#include "support/video_files.hpp"

// Last: Xlib's macros clash with names above.
#include "platform/managed_windows.hpp"
#include "platform/private_x_server.hpp"

namespace vexmoro {
namespace {

using namespace std::chrono_literals;

std::vector<cv::Mat> video_frames(const std::string& name) {
    cv::VideoCapture video(std::string(VEXMORO_FIXTURES) + "/customize/" + name);
    std::vector<cv::Mat> frames;
    for (cv::Mat frame; video.read(frame);) frames.push_back(frame.clone());
    return frames;
}

// Right-arrow presses (scan code down) among the program's synthetic input.
int right_arrow_presses(platform::RecordingBackend& backend) {
    pydirect_directx_actions::wait_for_actions();
    const auto scan = static_cast<uint16_t>(platform::input().map_virtual_key(39, platform::MAPVK_VK_TO_VSC));
    std::lock_guard<std::recursive_mutex> lock(backend.mutex);
    int presses = 0;
    for (const auto& r : backend.inputs) {
        if (r.type == platform::INPUT_KEYBOARD && r.ki.wScan == scan && !(r.ki.dwFlags & platform::KEYEVENTF_KEYUP))
            ++presses;
    }
    return presses;
}

TEST(CustomGestureProgram, ARecordedSwipeFiresItsActionInTheRunningProgram) {
    if (!testing::PrivateSink::server_reachable()) GTEST_SKIP() << "needs a PulseAudio server (tools/test.sh starts one)";
    if (!testing::have_speech_tools()) GTEST_SKIP() << "needs espeak-ng and sox";
    const std::vector<cv::Mat> swipe = video_frames("swipe_right.avi");
    ASSERT_EQ(swipe.size(), 20u);
    const cv::Mat empty(swipe.front().size(), swipe.front().type(), cv::Scalar(120, 120, 120));

    testing::ScopedDataRoot root;
    root.set_config("general/camera/camera_nr", 0);
    testing::PrivateSink sink;  // before the listener opens the default input
    ASSERT_TRUE(sink.ready());
    testing::SceneProgram program(std::vector<cv::Mat>(3, empty));
    program.load();
    const Value recorded = VexmoroAPI::record_gesture(Value::map({
        {"file_path", Value(std::string(VEXMORO_FIXTURES) + "/customize/swipe_right.avi")},
        {"name", Value("swipe")},
        {"tag", Value("next please")},
        {"hand", Value("Right")},
        {"event_type", Value("hand")},
        {"event", Value("Right")},
        {"focus", Value("index_tip")},
        {"angle", Value("False")},
    }));
    EXPECT_EQ(recorded, Value("Customize Gesture created"));
    root.set("mode_controller.json", "current_mode", Value("customize"));
    program.start();

    // The hand is out of sight while the phrase is said (up to five times when it was not
    // understood, as a user would on a busy machine); then it comes up, holds, swipes and holds
    // again.
    const int rate = static_cast<int>(make_portaudio_input()->default_sample_rate());
    const std::string clip = testing::speech_wav("next please", "en-us", rate, 0.5);
    ASSERT_FALSE(clip.empty());
    bool heard = false;
    for (int attempt = 0; attempt < 5 && !heard && VexmoroAPI::get_state(); ++attempt) {
        auto playing = std::async(std::launch::async, [&] { return sink.play(clip); });
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!heard && std::chrono::steady_clock::now() < deadline && VexmoroAPI::get_state()) {
            program.show(empty);
            heard = CustomizeGestureNotification::audio_detected();
        }
        playing.get();
    }
    for (int i = 0; i < 10; ++i) program.show(swipe.front());
    const int before_swipe = right_arrow_presses(*program.backend);
    for (const auto& frame : swipe) program.show(frame);
    for (int i = 0; i < 10; ++i) program.show(swipe.back());
    const int after_swipe = right_arrow_presses(*program.backend);
    const std::string console = program.stop();

    ASSERT_TRUE(heard) << console;
    EXPECT_EQ(before_swipe, 0) << console;
    EXPECT_GE(after_swipe, 1) << console;
}

// Real time, as above. The recognised swipe shows the notice "OK" above the preview (which stays
// above other windows) without taking the keyboard, and the program runs on meanwhile: SIGTERM
// stops it as always, and the notice goes with it.
TEST(CustomGestureProgram, TheTryingOutNoticeShowsAboveThePreviewAndTheProgramRunsOn) {
    if (!testing::PrivateSink::server_reachable()) GTEST_SKIP() << "needs a PulseAudio server (tools/test.sh starts one)";
    if (!testing::have_speech_tools()) GTEST_SKIP() << "needs espeak-ng and sox";
    testing::ScopedDataRoot root;
    const std::string swipe_video = std::string(VEXMORO_FIXTURES) + "/customize/swipe_right.avi";
    const testing::ProgramEnd recorded = testing::run_program_with(
        {"record-gesture", "--video", swipe_video, "--name", "swipe", "--phrase", "next please", "--action", "Right"});
    ASSERT_TRUE(recorded.exited_with(0)) << recorded.how() << "\n" << recorded.out << recorded.err;
    const std::string preview = "Vexmoro notice test " + std::to_string(::getpid());
    root.set_config("general/view/window_name", Value(preview));

    // No hand for three seconds, then the hand comes up, holds, swipes and holds again; over and over.
    const std::string video = root.root() + "/scene.avi";
    ASSERT_TRUE(testing::write_swipe_scene(video));

    testing::PrivateXServer x;
    ASSERT_TRUE(x.ok()) << "needs Xvfb";
    ASSERT_TRUE(x.start_window_manager()) << "needs openbox";
    Display* display = XOpenDisplay(x.name().c_str());
    ASSERT_NE(display, nullptr);
    const testing::ManagedWindows windows(display);
    testing::PrivateSink sink;  // the program's default input from here on
    ASSERT_TRUE(sink.ready());
    testing::ProgramProcess program({"--mode", "customize", "--video", video}, {{"DISPLAY", x.name()}});
    const bool listening = testing::eventually_for(60s, [&] { return sink.recorded_from(); });
    auto notice = [&] { return windows.named(TryingOutNotice::kCaption); };
    bool shown = false;
    int attempts = 0;
    if (listening) {
        const int rate = static_cast<int>(make_portaudio_input()->default_sample_rate());
        const std::string clip = testing::speech_wav("next please", "en-us", rate, 0.5);
        // Said again when it was not understood, with time for a whole round of the scene after each.
        for (attempts = 1; attempts <= 5 && !shown; ++attempts) {
            EXPECT_TRUE(sink.play(clip));
            shown = program.wait_for([&] { return !notice().empty(); }, 12);
        }
    }
    const std::vector<unsigned long> previews = windows.named(preview);
    const bool notice_above = shown && !previews.empty() && windows.above(notice().front(), previews.front());
    const bool preview_has_keys = !previews.empty() && windows.active() == previews.front();
    program.send(SIGTERM);
    const testing::ProgramEnd end = program.wait(20);
    const bool notice_gone = testing::eventually_for(5s, [&] { return notice().empty(); });
    XCloseDisplay(display);

    ASSERT_TRUE(listening) << end.out << end.err;
    ASSERT_TRUE(shown) << end.out << end.err;
    if (attempts > 2) std::cout << "the phrase was understood at attempt " << attempts - 1 << "\n";
    EXPECT_TRUE(notice_above) << "the notice is not above the preview";
    EXPECT_TRUE(preview_has_keys) << "the notice took the keyboard from the preview";
    EXPECT_TRUE(end.killed_by(SIGTERM)) << end.how() << "\n" << end.out << end.err;
    EXPECT_NE(end.out.find("VX Stopped\n"), std::string::npos) << end.out;
    EXPECT_TRUE(notice_gone);
}

}  // namespace
}  // namespace vexmoro
