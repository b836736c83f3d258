// The whole program in its walking game mode: the shipped data folder, a camera that plays a
// person walking on the spot (generated poses drawn as a figure), the real pose tracker,
// classifier and events. Walking must press the walking key.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

#include "body_scene.hpp"
#include "gesture_event_handlers/pydirect_directx_actions.hpp"
#include "platform/recording_backend.hpp"
#include "support/figure_renderer.hpp"
#include "support/data_root.hpp"
#include "support/null_window.hpp"
#include "tools/camera.hpp"
#include "tools/display_elements/exercise_overlays.hpp"
#include "vexmoro_api.hpp"

namespace vexmoro {
namespace {

using namespace std::chrono_literals;
using testing::LockstepCamera;
using testing::Pose;
using testing::read_sequence;

TEST(GameProgram, WalkingInPlacePressesTheWalkingKey) {
    // Four left steps on the spot, 24 frames each, from tools/pose_samples.py --sequence
    // walking_left --seed 11 --repetitions 4 --frames 24; standing frames before and after.
    const std::vector<Pose> steps = read_sequence(std::string(VEXMORO_FIXTURES) + "/body/walking_sequence.csv");
    ASSERT_EQ(steps.size(), 96u);
    std::vector<Pose> frames(12, steps.front());
    frames.insert(frames.end(), steps.begin(), steps.end());
    frames.insert(frames.end(), 12, steps.back());

    std::vector<cv::Mat> images;
    for (const auto& pose : frames) images.push_back(testing::render_figure(pose));

    testing::ScopedDataRoot root;
    root.set_config("general/camera/camera_nr", 0);
    root.set("mode_controller.json", "current_mode", "body_walking");
    auto camera = std::make_shared<LockstepCamera>(images);
    camera->allow(3);  // the camera's start-up check, its first frame and the first frame handed out
    Camera::set_capture_factory(camera);
    auto backend = std::make_shared<platform::RecordingBackend>();
    backend->cursor = {50, 50};  // off the scan-code fail-safe's corner
    platform::ScopedServices services{platform::make_recording_services(backend)};
    VexmoroAPI::set_window_factory([] { return std::make_unique<testing::NullWindow>(); });

    ::testing::internal::CaptureStdout();
    load_package();
    VexmoroAPI::define();
    VexmoroAPI::start();
    // One frame of the program per camera frame (a run waits for a new one).
    for (std::size_t i = 0; i + 2 < frames.size() && VexmoroAPI::get_state(); ++i) {
        VexmoroAPI::run();
        camera->allow(1);
    }
    auto* counters =
        dynamic_cast<ExerciseDisplayElement*>(VexmoroAPI::view()->element("exercise_display_element"));
    const Value shown = counters ? counters->_exercise_repeats_dict.deep_copy() : Value();

    auto stopping = std::async(std::launch::async, [] { VexmoroAPI::stop(); });
    while (stopping.wait_for(0ms) != std::future_status::ready) VexmoroAPI::run();
    stopping.get();
    const std::string console = ::testing::internal::GetCapturedStdout();
    VexmoroAPI::set_window_factory(nullptr);
    Camera::set_capture_factory(nullptr);

    pydirect_directx_actions::wait_for_actions();
    int w_down = 0, w_up = 0;
    for (const auto& r : backend->inputs) {
        if (r.ki.wScan != 17) continue;  // "w"
        (r.ki.dwFlags & platform::KEYEVENTF_KEYUP ? w_up : w_down) += 1;
    }
    EXPECT_GT(w_down, 0) << console;
    EXPECT_GT(w_up, 0) << "the walking key stays down after the program stopped";
    ASSERT_TRUE(shown.is_map()) << console;
    EXPECT_GT(shown["walking"].as_int(), 0) << shown.repr();
}

}  // namespace
}  // namespace vexmoro
