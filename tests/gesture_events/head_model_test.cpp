// The head module and head events together in the engine's model, on camera frames.
#include <gtest/gtest.h>

#include <set>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/model.hpp"
#include "gesture_events/mouth_trigger_event.hpp"
#include "gesture_events/nose_tracking_event.hpp"
#include "head_module/head_module.hpp"
#include "support/data_root.hpp"

namespace vexmoro {
namespace {

TEST(HeadModel, FaceFramesSteerTheNosePointerAndASmileClicks) {
    testing::ScopedDataRoot root;
    // A count of 2 separates the events by frame: the first frame may only move the pointer, the
    // second must also click.
    root.set_config("events/mouth_events/trigger_count", 2);
    cv::Mat face = cv::imread(std::string(VEXMORO_FIXTURES) + "/head/astronaut_face.png", cv::IMREAD_COLOR);
    cv::Mat frame;
    cv::resize(face, frame, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
    // cv::Mat takes rows before columns, so this plain grey image has the same size as the 640 by
    // 480 face frame.
    const cv::Mat empty(480, 640, CV_8UC3, cv::Scalar(40, 40, 40));

    std::vector<std::pair<std::string, std::vector<Value>>> calls;
    auto record = [&](const std::string& name) {
        // The name is copied into the closure because the string it refers to is a temporary that
        // is gone once the trigger list is built; calls is shared by reference so that both events
        // write to one list.
        return [&calls, name](const std::vector<Value>& args) { calls.emplace_back(name, args); };
    };
    auto pointer = std::make_shared<NoseTrackingEvent>();
    pointer->set_trigger_functions({{"move", record("move")}, {"level_change", record("level_change")}});
    pointer->set_bodypart_names({{"head", "head"}});
    auto smile = std::make_shared<SmilingEvent>();
    smile->set_trigger_functions({{"click", record("right_click")}});
    smile->set_bodypart_names({{"head", "head"}});

    Model model;
    model.add_module("head", std::make_shared<HeadModule>());
    model.add_gesture("head", "nose_position_gesture", {{"nose_point", true}});
    model.add_gesture("head", "smiling_gesture", {{"smiling", true}});
    // The first argument names the events to remove and the second holds those to add, as the
    // closing switch shows.
    model.switch_events({}, {{"nose_pointer", pointer}, {"smile_right_click", smile}});

    RawData first = model.process_frame(frame);
    ASSERT_TRUE(first.get_data("head"));
    ASSERT_TRUE(first.get_landmark("head", "nose_point"));
    const Landmark nose = *first.get_landmark("head", "nose_point");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "move");
    // Exact equality holds because the pointer passes on the nose coordinates unchanged, without
    // scaling them to a screen.
    EXPECT_EQ(calls[0].second, (std::vector<Value>{Value(nose.x), Value(nose.y)}));

    model.process_frame(frame);  // the smile has been held for two frames: one right click
    ASSERT_EQ(calls.size(), 3u);
    // Compared as a set, since the order of the two events within one frame is not part of what is
    // checked.
    EXPECT_EQ((std::set<std::string>{calls[1].first, calls[2].first}), (std::set<std::string>{"move", "right_click"}));

    model.process_frame(empty);  // no face: nothing moves
    EXPECT_EQ(calls.size(), 3u);

    // Removing the pointer makes one last level_change call, while removing the smile event adds
    // none.
    model.switch_events({"nose_pointer", "smile_right_click"}, {});
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3].first, "level_change");
}

}  // namespace
}  // namespace vexmoro
