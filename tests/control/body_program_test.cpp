// The whole program in its exercise mode: the shipped data folder, a camera that plays a person
// doing squats (generated poses drawn as a figure), the real pose tracker, classifier and events.
// The counters on the view must show the squats done.
#include <gtest/gtest.h>

#include "scene_program.hpp"
#include "support/data_root.hpp"
#include "tools/display_elements/exercise_overlays.hpp"

namespace vexmoro {
namespace {

TEST(BodyProgram, TheExerciseModeCountsSquatsOnTheView) {
    // Four squats, 24 frames each, from tools/pose_samples.py --sequence squat_down --seed 11
    // --repetitions 4 --frames 24.
    const std::vector<cv::Mat> frames = testing::figure_scene("squat_sequence.csv", 96);
    ASSERT_FALSE(frames.empty());

    testing::ScopedDataRoot root;
    root.set_config("general/camera/camera_nr", 0);
    root.set("mode_controller.json", "current_mode", "body_exercise");
    testing::SceneProgram program(frames);
    program.load();
    program.start();
    program.run_frames(frames.size() - 2);
    auto* counters =
        dynamic_cast<ExerciseDisplayElement*>(VexmoroAPI::view()->element("exercise_display_element"));
    const Value shown = counters ? counters->_exercise_repeats_dict.deep_copy() : Value();
    const std::string console = program.stop();

    ASSERT_TRUE(shown.is_map()) << console;
    EXPECT_EQ(shown.repr(), "{'squat': 4, 'jumping_jack': 0, 'arm_raise': 0, 'walking': 0}");
    EXPECT_NE(console.find("gesture type:  squat_down_state"), std::string::npos);
}

}  // namespace
}  // namespace vexmoro
