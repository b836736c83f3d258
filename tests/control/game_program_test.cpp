// The whole program in its walking game mode: the shipped data folder, a camera that plays a
// person walking on the spot (generated poses drawn as a figure), the real pose tracker,
// classifier and events. Walking must press the walking key, wherever the pointer rests.
#include <gtest/gtest.h>

#include "scene_program.hpp"

namespace vexmoro {
namespace {

// Where the pointer rests: inside the screen, and in the top-left corner, where the pointer of a
// machine without a display stays and where one steered with the head or a hand often ends up.
class WalkingGame : public ::testing::TestWithParam<platform::Point> {};

TEST_P(WalkingGame, WalkingInPlacePressesTheWalkingKey) {
    // Four left steps on the spot, 24 frames each, made by an earlier sample generator whose camera
    // followed the hips.
    const testing::BodySceneRun run = testing::play_body_scene("walking_sequence.csv", 96, "body_walking", GetParam());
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

INSTANTIATE_TEST_SUITE_P(GameProgram, WalkingGame, ::testing::Values(platform::Point{50, 50}, platform::Point{0, 0}),
                         [](const ::testing::TestParamInfo<platform::Point>& info) {
                             return info.param.x == 0 && info.param.y == 0 ? std::string("PointerInTheTopLeftCorner")
                                                                           : std::string("PointerInsideTheScreen");
                         });

// The shooter's circles follow the handedness of the mode it is set up in, also when the mode is
// reached by a switch: the mode controller publishes the mode before its events are set up.
TEST(GameProgram, TheLeftHandedShooterReachedByASwitchShowsTheLeftHandsCircles) {
    const std::vector<cv::Mat> frames = testing::figure_scene("walking_sequence.csv", 96);
    ASSERT_FALSE(frames.empty());
    testing::ScopedDataRoot root;
    root.set_config("general/camera/camera_nr", 0);
    root.set("mode_controller.json", "current_mode", Value("nose_pointer"));
    testing::SceneProgram program(frames);
    program.load();
    program.start();
    program.run_frames(1);
    VexmoroAPI::change_mode(Value("body_shooter_left"));
    program.run_frames(1);
    auto* circles = dynamic_cast<ExtremityCirclesElement*>(VexmoroAPI::view()->element("extremity_circles_element"));
    ASSERT_NE(circles, nullptr);
    const Value shown = circles->_extremity_circles_dict.deep_copy();
    const std::string console = program.stop();
    EXPECT_TRUE(shown.contains("left_walking_rh")) << shown.repr() << console;
    EXPECT_FALSE(shown.contains("left_walking")) << shown.repr();
}

}  // namespace
}  // namespace vexmoro
