// The whole program in its walking game mode: the shipped data folder, a camera that plays a
// person walking on the spot (generated poses drawn as a figure), the real pose tracker,
// classifier and events. Walking must press the walking key.
#include <gtest/gtest.h>

#include "scene_program.hpp"
#include "support/data_root.hpp"
#include "tools/display_elements/exercise_overlays.hpp"

namespace vexmoro {
namespace {

TEST(GameProgram, WalkingInPlacePressesTheWalkingKey) {
    // Four left steps on the spot, 24 frames each, from tools/pose_samples.py --sequence
    // walking_left --seed 11 --repetitions 4 --frames 24.
    const std::vector<cv::Mat> frames = testing::figure_scene("walking_sequence.csv", 96);
    ASSERT_FALSE(frames.empty());

    testing::ScopedDataRoot root;
    root.set_config("general/camera/camera_nr", 0);
    root.set("mode_controller.json", "current_mode", "body_walking");
    testing::SceneProgram program(frames);
    program.load();
    program.start();
    program.run_frames(frames.size() - 2);
    auto* counters =
        dynamic_cast<ExerciseDisplayElement*>(VexmoroAPI::view()->element("exercise_display_element"));
    const Value shown = counters ? counters->_exercise_repeats_dict.deep_copy() : Value();
    const std::string console = program.stop();

    int w_down = 0, w_up = 0;
    for (const auto& r : program.backend->inputs) {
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
