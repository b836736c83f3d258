// The whole program in its walking game mode: the shipped data folder, a camera that plays a
// person walking on the spot (generated poses drawn as a figure), the real pose tracker,
// classifier and events. Walking must press the walking key.
#include <gtest/gtest.h>

#include "scene_program.hpp"

namespace vexmoro {
namespace {

TEST(GameProgram, WalkingInPlacePressesTheWalkingKey) {
    // Four left steps on the spot, 24 frames each, made by an earlier sample generator whose camera
    // followed the hips.
    const testing::BodySceneRun run = testing::play_body_scene("walking_sequence.csv", 96, "body_walking");
    ASSERT_TRUE(run.backend) << run.console;

    int w_down = 0, w_up = 0;
    for (const auto& r : run.backend->inputs) {
        if (r.ki.wScan != 17) continue;  // "w"
        (r.ki.dwFlags & platform::KEYEVENTF_KEYUP ? w_up : w_down) += 1;
    }
    EXPECT_GT(w_down, 0) << run.console;
    EXPECT_GT(w_up, 0) << "the walking key stays down after the program stopped";
    ASSERT_TRUE(run.shown.is_map()) << run.console;
    EXPECT_GT(run.shown["walking"].as_int(), 0) << run.shown.repr();
}

}  // namespace
}  // namespace vexmoro
