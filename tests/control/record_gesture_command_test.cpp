// The record-gesture command of the built program: a video of a hand swiping becomes a gesture
// (what it recorded is printed, and stands in the data files); the recorder's refusals leave every
// file as it was; and in the next run the gesture fires: its phrase is said into the program's
// microphone (a private null sink), the video plays the swipe, and the gesture's key reaches the
// focused window of the program's X display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program_commands.hpp"
#include "speech_module/audio_input.hpp"
#include "speech_module/listener_fakes.hpp"
#include "speech_module/null_sink.hpp"
#include "speech_module/speech_clips.hpp"
#include "support/data_root.hpp"
#include "support/program_process.hpp"
#include "support/scoped_env.hpp"
#include "support/video_files.hpp"
#include "tools/camera.hpp"
#include "tools/video_playback.hpp"

// Last: Xlib's macros clash with names above.
#include "platform/private_x_server.hpp"
#include "support/key_window.hpp"

namespace vexmoro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ProgramEnd;
using testing::ScopedDataRoot;

const std::string kSwipe = std::string(VEXMORO_FIXTURES) + "/customize/swipe_right.avi";

std::vector<std::string> record(const std::string& name, const std::string& action) {
    return {"record-gesture", "--video", kSwipe, "--name", name, "--phrase", "next please", "--action", action};
}

// Every data file and trace file, with its text.
std::map<std::string, std::string> data_files(const ScopedDataRoot& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root.data_dir())) {
        if (entry.path().extension() == ".json" && !entry.is_symlink())
            files[fs::relative(entry.path(), root.data_dir()).string()] = testing::read_text(entry.path());
    }
    return files;
}

TEST(RecordGestureCommand, RecordsTheSwipeSaysWhatItRecordedAndRefusesWithoutChangingAFile) {
    ScopedDataRoot root;
    const ProgramEnd recorded = testing::run_program_with(record("swipe", "Right"));
    ASSERT_TRUE(recorded.exited_with(0)) << recorded.how() << "\n" << recorded.out << recorded.err;

    const Value gesture = root.read_json("gestures.json")["hand"]["swipe"];
    ASSERT_TRUE(gesture.is_map()) << "the hand shape held throughout is stored";
    const Value event = root.read_json("events.json")["swipe"];
    EXPECT_EQ(event["type"], Value("CustomizedGestureEvent"));
    EXPECT_EQ(event["args"]["phrase"], Value("next please"));
    EXPECT_EQ(event["args"]["attention_point"], Value("index_tip"));
    EXPECT_EQ(event["bodypart_names_to_type"], Value::map({{"Right", Value("hand")}}));
    EXPECT_TRUE(fs::exists(root.file("customize_gestures/swipe.json")));
    const Value customize = root.read_json("mode_controller.json")["modes"]["customize"];
    EXPECT_NE(customize.repr().find("'swipe'"), std::string::npos) << customize.repr();

    std::string held;
    for (const auto& [primitive, state] : gesture.as_map())
        held += (held.empty() ? "" : ", ") + primitive + (state.as_bool() ? " True" : " False");
    EXPECT_EQ(recorded.out, "Customize Gesture created\n"
                            "Gesture \"swipe\": the Right hand, the path of index_tip over 20 frames at 10 frames "
                            "per second, action Right\n"
                            "Held by the Right hand throughout: " + held + "\n"
                            "Say \"next please\", then make the gesture. It is in the modes customize and "
                            "customize_gesture_calibration: vexmoro_api --mode customize\n");

    // The recorder's own refusals pass through: the name in use, a hand that does not move.
    const auto after_first = data_files(root);
    std::vector<std::string> still = record("other", "Left");
    still[2] = std::string(VEXMORO_FIXTURES) + "/customize/still.avi";
    const struct {
        std::vector<std::string> line;
        std::string message;
    } refusals[] = {
        {record("swipe", "Left"), "Exception: RECORD ERROR: Gesture tag need to be changed!\nThe name 'swipe' is taken "
                                  "by the hand gesture 'swipe', recorded before: choose another name\n"},
        {still, "Exception: RECORD ERROR: The hand's index_tip hardly moves in the video, and a gesture is only "
                "recognised while it moves: record it again, moving the hand\n"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.message);
        const ProgramEnd end = testing::run_program_with(refusal.line);
        EXPECT_TRUE(end.exited_with(1)) << end.how() << "\n" << end.out << end.err;
        EXPECT_NE(end.err.find(refusal.message), std::string::npos) << end.err;
        EXPECT_EQ(end.out, "");
        EXPECT_EQ(data_files(root), after_first);
    }

    // A second gesture with the same phrase: created, and the phrase now starts both.
    const ProgramEnd second = testing::run_program_with(record("swipe_again", "Left"));
    ASSERT_TRUE(second.exited_with(0)) << second.how() << "\n" << second.out << second.err;
    EXPECT_EQ(second.out.rfind("Customize Gesture created\nGesture \"swipe_again\": ", 0), 0u) << second.out;
    EXPECT_NE(second.out.find("\nThe phrase \"next please\" also starts the gestures recorded with it before\nSay "),
              std::string::npos)
        << second.out;
}

// The videos in a folder (libraries may leave files of their own in the temporary folder).
int videos_in(const fs::path& folder) {
    int videos = 0;
    for (const auto& entry : fs::directory_iterator(folder)) videos += entry.path().extension() == ".avi";
    return videos;
}

// From the camera (a video played as camera 0, through the capture seam): after the countdown the
// swipe is recorded as a video file of it would be, and the temporary video is gone afterwards.
TEST(RecordGestureCommand, RecordsTheSwipeFromTheCameraAfterTheCountdown) {
    ScopedDataRoot root;
    const fs::path temporary = fs::path(root.root()) / "tmp";
    fs::create_directories(temporary);
    testing::ScopedEnv temporary_folder("TMPDIR", temporary.c_str());
    testing::ScopedEnv no_display("DISPLAY", nullptr);
    // Three seconds before the swipe (the countdown), then the swipe, held still on both sides.
    const std::string video = root.root() + "/scene.avi";
    ASSERT_TRUE(testing::write_swipe_scene(video, 20, 20));
    Camera::set_capture_factory(std::make_shared<VideoPlaybackFactory>(video, 0));

    ::testing::internal::CaptureStdout();
    const int status = run_command_line({"record-gesture", "--camera", "0", "--seconds", "2", "--name", "swipe",
                                         "--phrase", "next please", "--action", "Right"});
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out.rfind("Recording from camera 0 starts in 3 s: hold up the hand\n3\n2\n1\n"
                        "Recording for 2 s: make the gesture now\nRecorded ", 0), 0u)
        << out;
    EXPECT_NE(out.find("Customize Gesture created\nGesture \"swipe\": the Right hand, the path of index_tip over "),
              std::string::npos)
        << out;
    const Value args = root.read_json("events.json")["swipe"]["args"];
    EXPECT_EQ(args["fps"], Value(10));
    EXPECT_GE(args["frame_count"].as_int(), 18);
    EXPECT_LE(args["frame_count"].as_int(), 22);
    EXPECT_TRUE(root.read_json("gestures.json")["hand"]["swipe"].is_map());
    EXPECT_EQ(videos_in(temporary), 0) << "the temporary video is removed";
}

// A camera that gives no picture is named; nothing is recorded and nothing is left behind.
TEST(RecordGestureCommand, ACameraThatGivesNoPictureRecordsNothing) {
    ScopedDataRoot root;
    const fs::path temporary = fs::path(root.root()) / "tmp";
    fs::create_directories(temporary);
    const auto before = data_files(root);
    const ProgramEnd end = testing::run_program_with(
        {"record-gesture", "--camera", "7", "--name", "swipe", "--phrase", "next please", "--action", "Right"},
        {{"TMPDIR", temporary.string()}, {"DISPLAY", ""}});
    EXPECT_TRUE(end.exited_with(1)) << end.how() << "\n" << end.out << end.err;
    EXPECT_NE(end.err.find("RuntimeError: camera 7 gives no picture: connect it or choose another (--camera N), or "
                           "record from a video file (--video FILE)\n"),
              std::string::npos)
        << end.err;
    EXPECT_EQ(end.out, "");
    EXPECT_EQ(data_files(root), before);
    EXPECT_EQ(videos_in(temporary), 0);
}

// Real time: the phrase is heard as it is spoken (tools/test.sh runs this group on its own).
TEST(CustomGestureProgram, ASwipeRecordedOnTheCommandLineFiresInTheNextRun) {
    if (!testing::PrivateSink::server_reachable()) GTEST_SKIP() << "needs a PulseAudio server (tools/test.sh starts one)";
    if (!testing::have_speech_tools()) GTEST_SKIP() << "needs espeak-ng and sox";
    ScopedDataRoot root;
    const ProgramEnd recorded = testing::run_program_with(record("swipe", "Right"));
    ASSERT_TRUE(recorded.exited_with(0)) << recorded.how() << "\n" << recorded.out << recorded.err;

    // The scene, over and over: no hand for three seconds, then the hand comes up, holds, swipes
    // and holds again.
    const std::string video = root.root() + "/scene.avi";
    ASSERT_TRUE(testing::write_swipe_scene(video));

    testing::PrivateXServer x;
    ASSERT_TRUE(x.ok()) << "needs Xvfb";
    testing::KeyWindow focused(x.name());
    ASSERT_TRUE(focused.ok());
    testing::PrivateSink sink;  // the program's default input from here on
    ASSERT_TRUE(sink.ready());
    testing::ProgramProcess program({"--mode", "customize", "--video", video, "--hidden"}, {{"DISPLAY", x.name()}});
    const bool listening = testing::eventually_for(60s, [&] { return sink.recorded_from(); });
    bool fired = false;
    int attempts = 0;
    if (listening) {
        const int rate = static_cast<int>(make_portaudio_input()->default_sample_rate());
        const std::string clip = testing::speech_wav("next please", "en-us", rate, 0.5);
        // Said again when it was not understood, as a user would, with time for a whole round of
        // the scene after each.
        for (attempts = 1; attempts <= 5 && !fired; ++attempts) {
            EXPECT_TRUE(sink.play(clip));
            fired = focused.wait_for([&] { return !focused.presses().empty(); }, 12);
        }
    }
    // The notice the gesture shows when it fires, being tried out, does not hold the program.
    program.send(SIGTERM);
    const ProgramEnd end = program.wait(60);
    ASSERT_TRUE(listening) << end.out << end.err;
    ASSERT_TRUE(fired) << end.out << end.err;
    if (attempts > 2) std::cout << "the phrase was understood at attempt " << attempts - 1 << "\n";
    EXPECT_EQ(focused.press_names().front(), "Right");
    EXPECT_TRUE(end.killed_by(SIGTERM)) << end.how() << "\n" << end.out << end.err;
}

}  // namespace
}  // namespace vexmoro
