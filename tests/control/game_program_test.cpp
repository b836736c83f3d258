// The whole program in its body game modes: the shipped data folder, a camera that plays a
// person walking on the spot (generated poses drawn as a figure), the real pose tracker,
// classifier and events. Walking must press the walking key, in every body game alike and
// wherever the pointer rests.
#include <gtest/gtest.h>

#include <string>

#include "body_motion_scene.hpp"
#include "scene_program.hpp"

namespace vexmoro {
namespace {

using namespace body_motion;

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

// The walking key's presses ("frame v") and releases ("frame ^"), then the steps counted.
std::string walking_of(const testing::MotionRun& run) {
    std::string out;
    for (const testing::KeyEvent& key : run.keys)
        if (key.scan == 17) out += std::to_string(key.frame) + (key.down ? "v " : "^ ");  // "w"
    return out + "| " + std::to_string(testing::counter(run, "walking")) + " steps";
}

// The shooter and gamepad modes walk on the walking game's state machine: on the same states the
// walking key goes down and up in the same frames and the same steps count, when stepping in place
// and when sitting down (which reads as a knee held up, or as steps). The walking game is given the
// gestures the game modes watch, without the squat, so that all three classify among the same poses.
TEST(GameProgram, TheShooterAndGamepadModesWalkAsTheWalkingGameDoes) {
    auto same_poses = [](testing::ScopedDataRoot& root) { root.erase("events.json", "game_walking/args/gesture_types"); };
    const Performer who;
    const Placement desk{0.75, 0, 3.0, 0, 500}, monitor_turned{1.1, -8, 2.2, 25, 500};
    const struct {
        const char* what;
        Take take;
        bool steps;
    } takes[] = {
        {"stepping in place, desk camera", perform(Exercise::step_in_place, who, desk, 10), true},
        {"stepping in place, monitor camera, turned", perform(Exercise::step_in_place, who, monitor_turned, 10), true},
        {"sitting down, desk camera", perform(Exercise::sit_on_chair, who, desk, 1), false},
        {"sitting down, monitor camera, turned", perform(Exercise::sit_on_chair, who, monitor_turned, 1), false},
    };
    for (const auto& [what, take, steps] : takes) {
        const std::string walking = walking_of(testing::play_motion(take, "body_walking", same_poses));
        if (steps) {
            EXPECT_NE(walking.find('v'), std::string::npos) << what << ": the walking game pressed nothing";
        }
        for (const char* mode : {"body_shooter", "body_gamepad"})
            EXPECT_EQ(walking_of(testing::play_motion(take, mode)), walking) << mode << ", " << what;
    }
}

}  // namespace
}  // namespace vexmoro
