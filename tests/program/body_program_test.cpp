// The whole program in its exercise mode: the shipped data folder, a camera that plays a person
// doing squats (generated poses drawn as a figure), the real pose tracker, classifier and events.
// The counters on the view must show the squats done.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include <opencv2/imgcodecs.hpp>

#include "platform/recording_backend.hpp"
#include "program/figure_renderer.hpp"
#include "support/data_root.hpp"
#include "support/null_window.hpp"
#include "tools/camera.hpp"
#include "tools/display_elements/exercise_overlays.hpp"
#include "vexmoro_api.hpp"

namespace vexmoro {
namespace {

using namespace std::chrono_literals;

using Pose = std::vector<std::array<float, 3>>;

// A pose table: one row per frame, a name then 33 x, y, z.
std::vector<Pose> read_sequence(const std::string& path) {
    std::vector<Pose> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string v;
        std::getline(fields, v, ',');
        Pose pose(33);
        for (int i = 0; i < 99 && std::getline(fields, v, ','); ++i) pose[i / 3][i % 3] = std::stof(v);
        rows.push_back(pose);
    }
    return rows;
}

TEST(BodyProgram, TheExerciseModeCountsSquatsOnTheView) {
    // Four squats, 24 frames each, from tools/pose_samples.py --sequence squat_down --seed 11
    // --repetitions 4 --frames 24; standing frames before and after.
    const std::vector<Pose> squats = read_sequence(std::string(VEXMORO_FIXTURES) + "/body/squat_sequence.csv");
    ASSERT_EQ(squats.size(), 96u);
    std::vector<Pose> frames(12, squats.front());
    frames.insert(frames.end(), squats.begin(), squats.end());
    frames.insert(frames.end(), 12, squats.back());

    const auto dir = std::filesystem::temp_directory_path() / ("vexmoro_squats_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (std::size_t i = 0; i < frames.size(); ++i)
        cv::imwrite((dir / cv::format("frame_%03zu.png", i)).string(), testing::render_figure(frames[i]));

    testing::ScopedDataRoot root;
    root.set_config("general/camera/camera_nr", 0);
    root.set("mode_controller.json", "current_mode", "body_exercise");
    // Slow enough that every frame is processed: the count must not depend on the machine's speed.
    auto factory = std::make_shared<VideoFileCaptureFactory>(70ms);
    factory->add_source(0, (dir / "frame_%03d.png").string());
    Camera::set_capture_factory(factory);
    auto backend = std::make_shared<platform::RecordingBackend>();
    platform::ScopedServices services{platform::make_recording_services(backend)};
    VexmoroAPI::set_window_factory([] { return std::make_unique<testing::NullWindow>(); });

    ::testing::internal::CaptureStdout();
    load_package();
    VexmoroAPI::define();
    VexmoroAPI::start();
    // One frame per camera frame (a run waits for a new one), until the video has ended.
    for (std::size_t i = 0; i < frames.size() && VexmoroAPI::get_state(); ++i) VexmoroAPI::run();
    auto* counters =
        dynamic_cast<ExerciseDisplayElement*>(VexmoroAPI::view()->element("exercise_display_element"));
    const Value shown = counters ? counters->_exercise_repeats_dict.deep_copy() : Value();

    auto stopping = std::async(std::launch::async, [] { VexmoroAPI::stop(); });
    while (stopping.wait_for(0ms) != std::future_status::ready) VexmoroAPI::run();
    stopping.get();
    const std::string console = ::testing::internal::GetCapturedStdout();
    VexmoroAPI::set_window_factory(nullptr);
    std::filesystem::remove_all(dir);

    ASSERT_TRUE(shown.is_map()) << console;
    EXPECT_EQ(shown.repr(), "{'squat': 4, 'jumping_jack': 0, 'arm_raise': 0, 'walking': 0}");
    EXPECT_NE(console.find("gesture type:  squat_down_state"), std::string::npos);
}

}  // namespace
}  // namespace vexmoro
