// The whole program with a gesture of the user's own: a swipe is recorded from a hand video through
// the program's recording call, then, in the running program, the gesture's phrase is spoken into
// its microphone (a private null sink) and the camera plays the same swipe. The swipe must press
// the key of its action, and the hand held still before it must not.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <opencv2/videoio.hpp>

#include "body_scene.hpp"
#include "gesture_event_handlers/customize_gesture_notification.hpp"
#include "gesture_event_handlers/pydirect_directx_actions.hpp"
#include "platform/recording_backend.hpp"
#include "speech_module/audio_input.hpp"
#include "speech_module/null_sink.hpp"
#include "speech_module/speech_clips.hpp"
#include "support/data_root.hpp"
#include "support/null_window.hpp"
#include "tools/camera.hpp"
#include "vexmoro_api.hpp"

namespace vexmoro {
namespace {

using namespace std::chrono_literals;
using testing::LockstepCamera;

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
    auto camera = std::make_shared<LockstepCamera>(std::vector<cv::Mat>(3, empty));
    camera->allow(3);  // the camera's start-up check, its first frame and the first frame handed out
    Camera::set_capture_factory(camera);
    auto backend = std::make_shared<platform::RecordingBackend>();
    backend->cursor = {50, 50};  // off the scan-code fail-safe's corner
    platform::ScopedServices services{platform::make_recording_services(backend)};
    VexmoroAPI::set_window_factory([] { return std::make_unique<testing::NullWindow>(); });

    ::testing::internal::CaptureStdout();
    load_package();
    VexmoroAPI::define();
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
    VexmoroAPI::start();

    auto step = [&](const cv::Mat& frame) {
        camera->add(frame);
        camera->allow(1);
        VexmoroAPI::run();
    };
    // The hand is out of sight while the phrase is said (said again when it was not understood, as
    // a user would); then it comes up, holds, swipes and holds again.
    const int rate = static_cast<int>(make_portaudio_input()->default_sample_rate());
    const std::string clip = testing::speech_wav("next please", "en-us", rate, 0.5);
    ASSERT_FALSE(clip.empty());
    bool heard = false;
    for (int attempt = 0; attempt < 3 && !heard && VexmoroAPI::get_state(); ++attempt) {
        auto playing = std::async(std::launch::async, [&] { return sink.play(clip); });
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!heard && std::chrono::steady_clock::now() < deadline && VexmoroAPI::get_state()) {
            step(empty);
            heard = CustomizeGestureNotification::audio_detected();
        }
        playing.get();
    }
    for (int i = 0; i < 10; ++i) step(swipe.front());
    const int before_swipe = right_arrow_presses(*backend);
    for (const auto& frame : swipe) step(frame);
    for (int i = 0; i < 10; ++i) step(swipe.back());
    const int after_swipe = right_arrow_presses(*backend);

    auto stopping = std::async(std::launch::async, [] { VexmoroAPI::stop(); });
    while (stopping.wait_for(0ms) != std::future_status::ready) {
        camera->add(empty);
        camera->allow(1);
        VexmoroAPI::run();
    }
    stopping.get();
    const std::string console = ::testing::internal::GetCapturedStdout();
    VexmoroAPI::set_window_factory(nullptr);
    Camera::set_capture_factory(nullptr);

    ASSERT_TRUE(heard) << console;
    EXPECT_EQ(before_swipe, 0) << console;
    EXPECT_GE(after_swipe, 1) << console;
}

}  // namespace
}  // namespace vexmoro
