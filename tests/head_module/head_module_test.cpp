/*
 * Checks how head gestures keep positions and how the head module turns camera frames into
 * gestures. The gesture tests drive a tracker by hand: the tracker makes a position, then the
 * gesture picks it up on its own update, so the two calls must come in that order. The module test
 * goes the whole way from an image to an activated gesture. Settings and model files come from the
 * fixture's data root, which the tests edit before they build the object that reads them.
 */
#include "head_module/head_module.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "head_module/head_gesture.hpp"
#include "head_module/head_position.hpp"
#include "support/data_root.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

cv::Mat face_frame() {
    // imread gives an empty image when the file cannot be read, and resize then throws, so a lost
    // fixture shows up here and not as a face that was not found.
    cv::Mat face = cv::imread(std::string(VEXMORO_FIXTURES) + "/head/astronaut_face.png", cv::IMREAD_COLOR);
    cv::Mat frame;
    cv::resize(face, frame, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
    return frame;
}

// A "head" tracker whose positions are built from a face-less record (every primitive none).
PositionTrackerPtr empty_head_tracker() {
    return std::make_shared<PositionTracker>("head", position_class<HeadPosition>());
}

class HeadModuleTest : public ::testing::Test {
protected:
    testing::ScopedDataRoot root;
};

TEST_F(HeadModuleTest, GestureQueueFollowsTheConfiguredBound) {
    struct Case {
        Value bound;
        int updates;
        int64_t stored;
    };
    const Case cases[] = {{Value(1), 4, 1}, {Value(3), 8, 3}, {Value(), 12, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound.repr());
        // Set before the gesture is made, because the bound is read in its constructor.
        root.set_config("modules/head/gestures_max_pos_queue", c.bound);
        auto tracker = empty_head_tracker();
        HeadGesture gesture("g", [](const PositionPtr&) { return true; }, tracker);
        EXPECT_EQ(gesture.get_frames_stored(), 0);
        std::vector<PositionPtr> made;
        for (int i = 0; i < c.updates; ++i) {
            tracker->update(RawData(), NameSet{});
            made.push_back(tracker->get_current_position());
            gesture.update();
            EXPECT_EQ(gesture.get_last_position(), made.back());
        }
        // Held counts updates and stored counts positions kept: with a bound of 3 and 8 updates,
        // held is 8 and stored is 3. The null bound keeps all 12.
        EXPECT_EQ(gesture.get_frames_held(), c.updates);
        EXPECT_EQ(gesture.get_frames_stored(), c.stored);
        // Asks for more than may be stored and gets what is left, oldest first: with a bound of 3
        // and 8 updates, the positions made at i = 5, 6 and 7.
        const auto kept = gesture.get_last_n_positions(c.updates);
        EXPECT_EQ(kept, std::vector<PositionPtr>(made.end() - c.stored, made.end()));
    }
    // Gestures made before a change keep their bound.
    root.set_config("modules/head/gestures_max_pos_queue", 2);
    auto tracker = empty_head_tracker();
    HeadGesture early("g", [](const PositionPtr&) { return true; }, tracker);
    // Raises the bound to 5 after the gesture took 2, so six updates would store 5 if the setting
    // were read again.
    Config::getinstance().get_editor().update("modules/head/gestures_max_pos_queue", Value(5));
    for (int i = 0; i < 6; ++i) {
        tracker->update(RawData(), NameSet{});
        early.update();
    }
    EXPECT_EQ(early.get_frames_stored(), 2);
}

TEST_F(HeadModuleTest, GestureWithoutBoundSettingFails) {
    root.erase("config.json", "modules/head/gestures_max_pos_queue");
    try {
        HeadGesture("g", [](const PositionPtr&) { return true; }, empty_head_tracker());
        // Reached only when the constructor did not throw; without it a missing error would pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const KeyError& e) {
        EXPECT_NE(std::string(e.what()).find("JSON path does not exist"), std::string::npos);
    }
}

TEST_F(HeadModuleTest, SetUpAndCalibrationLoadNothing) {
    // With the model file gone, a class-level step that tried to load it would fail, so the calls
    // below passing shows that they leave it alone.
    root.remove_file("ml_models/head/shape_predictor_68_face_landmarks.dat");
    ModuleClass& head = HeadModule::module_class();
    EXPECT_NO_THROW(head.pre_initialize());
    EXPECT_TRUE(head._pre_initialized);
    EXPECT_NO_THROW(head.calibrate(Value::map({{"anything", Value(1)}})));
    EXPECT_EQ(head._tracker_names, NameSet{"head"});
    // The model file is read when a module is made.
    EXPECT_ANY_THROW(HeadModule());
}

TEST_F(HeadModuleTest, FaceFramesMakeHeadGesturesAndFacelessFramesEndThem) {
    HeadModule module;
    EXPECT_FALSE(module.is_active());
    module.add_gesture("nose_position_gesture", {{"nose_point", true}});
    // Added as well but not activated by this face, so a result of one gesture also shows that
    // unmet conditions are left out.
    module.add_gesture("eyes_shut_gesture", {{"eyes_close", true}});
    RawData first;
    const GestureList made = module.update_and_get_activated_gestures(first, face_frame());
    ASSERT_EQ(made.size(), 1u);
    const GesturePtr gesture = *made.begin();
    EXPECT_EQ(gesture->get_name(), "nose_position_gesture");
    EXPECT_EQ(gesture->get_bodypart_name(), "head");
    EXPECT_NE(dynamic_cast<HeadGesture*>(gesture.get()), nullptr);
    ASSERT_TRUE(first.get_data("head"));
    EXPECT_TRUE(gesture->update());
    EXPECT_EQ(gesture->get_last_position()->get_landmark("nose_point"), first.get_landmark("head", "nose_point"));

    RawData second;
    // A black frame of the same size as the face frame, 480 rows by 640 columns, so only the
    // missing face differs.
    const GestureList none = module.update_and_get_activated_gestures(second, cv::Mat(480, 640, CV_8UC3, cv::Scalar(0)));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(second.get_data("head"));
    // The gesture from the first frame ends here because its tracker now holds a position without
    // a nose point.
    EXPECT_FALSE(gesture->update());
}

}  // namespace
}  // namespace vexmoro
