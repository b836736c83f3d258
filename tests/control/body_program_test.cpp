// The whole program in its exercise mode: the shipped data folder, a camera that plays a person
// doing squats (generated poses drawn as a figure), the real pose tracker, classifier and events.
// The counters on the view must show the squats done.
#include <gtest/gtest.h>

#include "scene_program.hpp"

namespace vexmoro {
namespace {

TEST(BodyProgram, TheExerciseModeCountsSquatsOnTheView) {
    // Four squats, 24 frames each, made by an earlier sample generator whose camera followed the
    // hips.
    const testing::BodySceneRun run = testing::play_body_scene("squat_sequence.csv", 96, "body_exercise");

    ASSERT_TRUE(run.shown.is_map()) << run.console;
    EXPECT_EQ(run.shown.repr(), "{'squat': 4, 'jumping_jack': 0, 'arm_raise': 0, 'walking': 0}");
    EXPECT_NE(run.console.find("gesture type:  squat_down_state"), std::string::npos);
}

}  // namespace
}  // namespace vexmoro
