/*
 * Checks how hand gestures are stored, started and ended, and which setting opens the depth
 * calibration. Hand-made landmarks pass through a PositionTracker into HandGesture objects, while
 * the last test sends a real photograph through the whole HandModule. The tests share a data root
 * whose settings they change before building the object that reads them.
 */
#include "hand_module/hand_module.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "common/errors.hpp"
#include "hand_module/hand_gesture.hpp"
#include "hand_module/hand_position.hpp"
#include "support/ml_images.hpp"
#include "support/data_root.hpp"
#include "support/hand_shapes.hpp"
#include "tools/camera.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

class HandModuleTest : public ::testing::Test {
protected:
    testing::ScopedDataRoot root;
};

TEST_F(HandModuleTest, GestureQueueFollowsTheBoundSetWhenTheGestureIsMade) {
    root.set_config("modules/hand/gestures_max_pos_queue", 3);
    auto tracker = std::make_shared<PositionTracker>("Left", position_class<HandPosition>());
    RawData raw;
    testing::HandShape::open_left().write(raw);
    HandGesture gesture("facing_camera", [](const PositionPtr&) { return true; }, tracker);
    // The limit is read when a gesture is built, so the first one keeps 3 and only the second sees
    // 10. After five updates both conditions have held for 5 frames, but the first stores 3
    // positions and the second 5.
    Config::getinstance().get_editor().update("modules/hand/gestures_max_pos_queue", Value(10));
    HandGesture later("facing_camera", [](const PositionPtr&) { return true; }, tracker);
    PositionPtr newest;
    for (int i = 0; i < 5; ++i) {
        // The tracker must be updated first, because the gestures take their position from it.
        tracker->update(raw, NameSet{});
        newest = tracker->get_current_position();
        gesture.update();
        later.update();
    }
    EXPECT_EQ(gesture.get_frames_held(), 5);
    EXPECT_EQ(gesture.get_frames_stored(), 3);
    EXPECT_EQ(later.get_frames_stored(), 5);
    EXPECT_EQ(gesture.get_last_position(), newest);
    EXPECT_EQ(gesture.get_bodypart_name(), "Left");

    root.erase("config.json", "modules/hand/gestures_max_pos_queue");
    EXPECT_THROW(HandGesture("g", [](const PositionPtr&) { return true; }, tracker), KeyError);
}

TEST_F(HandModuleTest, OnlyTheTextDepthOpensTheDepthCalibration) {
    int runs = 0;
    ScopedDepthCalibrationRun fake([&] {
        ++runs;
        return CalibrationResult{};
    });
    ModuleClass& hand = HandModule::module_class();
    EXPECT_EQ(hand._tracker_names, (NameSet{"Left", "Right"}));
    // The setting must be exactly the text: none, a map, a list, a capital letter or a trailing
    // space starts no run.
    for (const Value& other : {Value(), Value::map({{"depth", Value(true)}}), Value("Depth"), Value("depth "),
                               Value::list({Value("depth")})}) {
        hand.calibrate(other);
    }
    EXPECT_EQ(runs, 0);
    hand.calibrate(Value("depth"));
    EXPECT_EQ(runs, 1);
    // Nothing is loaded ahead of time: the models are read when a module is made.
    EXPECT_NO_THROW(hand.pre_initialize());
}

TEST_F(HandModuleTest, AHandInTheFrameMakesHandGesturesAndAnEmptyFrameEndsThem) {
    cv::Mat rgb = test_images::hand_photo();
    ASSERT_FALSE(rgb.empty());
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    HandModule module;
    module.add_gesture("facing_camera", {{"palm_facing_camera", true}});
    // An open hand has no folded index, so this gesture fails its second condition and only the
    // first is made.
    module.add_gesture("right_facing_camera", {{"palm_facing_camera", true}, {"index_folded", true}});
    RawData first;
    const GestureList made = module.update_and_get_activated_gestures(first, mirror(bgr));
    ASSERT_EQ(made.size(), 1u);
    const GesturePtr gesture = *made.begin();
    EXPECT_EQ(gesture->get_name(), "facing_camera");
    EXPECT_EQ(gesture->get_bodypart_name(), "Left");
    EXPECT_NE(dynamic_cast<HandGesture*>(gesture.get()), nullptr);
    EXPECT_TRUE(gesture->update());
    auto position = std::dynamic_pointer_cast<const HandPosition>(gesture->get_last_position());
    ASSERT_TRUE(position);
    EXPECT_GT(*position->get_palm_height(), 0.2);

    RawData second;
    EXPECT_TRUE(module.update_and_get_activated_gestures(second, cv::Mat::zeros(480, 640, CV_8UC3)).empty());
    EXPECT_TRUE(second.get_bodyparts().empty());
    // The gesture object outlives the frame that made it and reports its end by returning false.
    EXPECT_FALSE(gesture->update());
}

}  // namespace
}  // namespace vexmoro
