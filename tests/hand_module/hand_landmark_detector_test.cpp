// The hand detector on a real photograph through the real models, and its naming and derived
// landmarks on hand-made results.
#include "hand_module/hand_landmark_detector.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "common/errors.hpp"
#include "hand_module/hand_points.hpp"
#include "support/ml_images.hpp"
#include "support/data_root.hpp"
#include "tools/camera.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

class HandLandmarkDetectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        cv::Mat rgb = test_images::hand_photo();
        ASSERT_FALSE(rgb.empty()) << "handSrc.jpg (package opencv-doc) is missing: run tools/setup.sh";
        cv::Mat bgr;
        cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
        frame_ = mirror(bgr);  // as the camera hands frames out
    }
    std::vector<std::string> names_of(const RawData& raw, const std::string& part) {
        std::vector<std::string> out;
        for (const auto& entry : *raw.get_data(part)) out.push_back(entry.first);
        return out;
    }
    testing::ScopedDataRoot root;
    cv::Mat frame_;
};

TEST_F(HandLandmarkDetectorTest, ARealHandGivesItsEighteenLandmarksUnderItsOwnSide) {
    HandLandmarkDetector detector;
    const cv::Mat before = frame_.clone();
    RawData raw;
    detector.get_raw_data(raw, frame_);
    EXPECT_EQ(cv::norm(before, frame_, cv::NORM_INF), 0) << "the caller's image changed";
    // A left hand, palm to the camera: the user's own left in the mirrored frame.
    ASSERT_EQ(raw.get_bodyparts(), std::vector<std::string>{"Left"});
    EXPECT_EQ(names_of(raw, "Left"),
              (std::vector<std::string>{"thumb_tip", "index_tip", "middle_tip", "ring_tip", "pinky_tip", "thumb_base",
                                        "index_base", "middle_base", "ring_base", "pinky_base", "wrist",
                                        "thumb_upperj", "index_upperj", "middle_upperj", "ring_upperj",
                                        "pinky_upperj", "palm_center", "palm_normal"}));
    // Joints read by eye from the mirrored photograph (fractions of the frame).
    struct Joint {
        const char* name;
        double x, y;
    } joints[] = {{"index_tip", 1 - 485 / 640.0, 140 / 480.0}, {"middle_tip", 1 - 540 / 640.0, 258 / 480.0},
                  {"middle_base", 1 - 300 / 640.0, 250 / 480.0}, {"thumb_tip", 1 - 250 / 640.0, 22 / 480.0}};
    for (const auto& j : joints) {
        auto p = hand::find_point(raw, "Left", j.name);
        ASSERT_TRUE(p) << j.name;
        EXPECT_NEAR(p->x, j.x, 0.04) << j.name;
        EXPECT_NEAR(p->y, j.y, 0.05) << j.name;
    }
    auto wrist = *hand::find_point(raw, "Left", "wrist"), base = *hand::find_point(raw, "Left", "middle_base");
    auto centre = *hand::find_point(raw, "Left", "palm_center"), normal = *hand::find_point(raw, "Left", "palm_normal");
    EXPECT_DOUBLE_EQ(centre.x, (wrist.x + base.x) / 2);
    EXPECT_DOUBLE_EQ(centre.z, (wrist.z + base.z) / 2);
    EXPECT_LT(normal.z - centre.z, 0) << "the palm faces the camera";

    // Tracked into the next frame (video mode): with every hand it may report found, the next
    // frame needs no new palm search.
    root.set_config("modules/hand/max_num_hands", 1);
    HandLandmarkDetector tracking;
    RawData first, next;
    tracking.get_raw_data(first, frame_);
    tracking.get_raw_data(next, frame_);
    EXPECT_EQ(next.get_bodyparts(), std::vector<std::string>{"Left"});
    EXPECT_EQ(tracking.hands->palm_detections_run(), 1);
}

TEST_F(HandLandmarkDetectorTest, FramesWithoutHandsWithTwoHandsAndWithAOneHandLimit) {
    HandLandmarkDetector detector;
    RawData empty;
    detector.get_raw_data(empty, cv::Mat::zeros(480, 640, CV_8UC3));
    EXPECT_TRUE(empty.get_bodyparts().empty());

    cv::Mat both;
    cv::hconcat(frame_, mirror(frame_), both);  // the user's left hand and its mirror image, a right hand
    RawData two;
    detector.get_raw_data(two, both);
    auto parts = two.get_bodyparts();
    std::sort(parts.begin(), parts.end());
    EXPECT_EQ(parts, (std::vector<std::string>{"Left", "Right"}));

    root.set_config("modules/hand/max_num_hands", 1);
    HandLandmarkDetector one_hand;
    RawData one;
    one_hand.get_raw_data(one, both);
    EXPECT_EQ(one.get_bodyparts().size(), 1u);

    root.erase("config.json", "modules/hand/min_tracking_confidence");
    EXPECT_THROW(HandLandmarkDetector(), KeyError);
}

// Beside a tracked hand the palm detector looks for another only now and then, yet a second hand
// that comes into view is reported within a third of a second at 30 frames per second, whichever
// frame it comes in.
TEST_F(HandLandmarkDetectorTest, ASecondHandIsPickedUpWithinAThirdOfASecond) {
    constexpr std::size_t kThirdOfASecond = 10;  // frames at 30 per second
    const cv::Mat wall(frame_.size(), frame_.type(), cv::Scalar(150, 160, 170));
    cv::Mat one, both;
    cv::hconcat(frame_, wall, one);
    cv::hconcat(frame_, mirror(frame_), both);
    HandLandmarkDetector detector;
    int frames = 0;
    auto hands_in = [&](const cv::Mat& frame) {
        ++frames;
        RawData raw;
        detector.get_raw_data(raw, frame);
        return raw.get_bodyparts().size();
    };
    ASSERT_EQ(hands_in(one), 1u);
    // The second hand comes after 1, 2, ... frames of one hand: at every step of the search's cycle.
    const auto interval = Config::getinstance().get_data("modules/hand/palm_search_interval").as_int();
    std::size_t slowest = 0;
    for (int64_t wait = 1; wait <= interval + 1; ++wait) {
        for (int64_t i = 0; i < wait; ++i) ASSERT_EQ(hands_in(one), 1u) << "wait " << wait;
        std::size_t shown = 1;
        while (hands_in(both) < 2) ASSERT_LT(++shown, kThirdOfASecond + 1) << "wait " << wait;
        slowest = std::max(slowest, shown);
    }
    EXPECT_GT(slowest, 1u) << "the detector searched on every frame";
    EXPECT_LT(detector.hands->palm_detections_run(), frames / 2);
}

HandsResult result_of(std::vector<std::pair<std::string, double>> hands) {
    HandsResult r;
    for (const auto& [label, score] : hands) {
        r.multi_handedness.push_back({label == "Left" ? 0 : 1, score, label});
        r.multi_hand_landmarks.emplace_back(21, landmarks::NormalizedLandmark{0.5, 0.5, 0});
        r.multi_hand_world_landmarks.emplace_back(21, landmarks::NormalizedLandmark{});
    }
    return r;
}

// Two hands with one label: the more confident keeps it, the other takes the free label.
TEST(HandLabels, NoHandIsLostToAnotherOfTheSameLabel) {
    struct Case {
        std::vector<std::pair<std::string, double>> hands;
        std::vector<std::string> labels;
    } cases[] = {
        {{{"Left", 0.9}, {"Right", 0.6}}, {"Left", "Right"}},
        {{{"Left", 0.9}, {"Left", 0.8}}, {"Left", "Right"}},
        {{{"Right", 0.7}, {"Right", 0.95}}, {"Left", "Right"}},
        {{{"Left", 0.9}, {"Left", 0.8}, {"Right", 0.7}}, {"Left", "Right", ""}},
        {{{"Right", 0.6}}, {"Right"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hand_labels(result_of(c.hands)), c.labels);
    }
    // Both hands are written, each with its own landmarks.
    HandsResult r = result_of({{"Left", 0.9}, {"Left", 0.8}});
    r.multi_hand_landmarks[1][0] = landmarks::NormalizedLandmark{0.25, 0.75, 0};
    RawData raw;
    HandLandmarkDetector{std::unique_ptr<HandsSolution>()}._write_hands(raw, r);
    EXPECT_EQ(hand::find_point(raw, "Right", "wrist")->x, 0.25);
    EXPECT_EQ(hand::find_point(raw, "Left", "wrist")->x, 0.5);
}

TEST(HandDerivedLandmarks, PalmCentreAndNormalFollowTheHandsSide) {
    HandLandmarkDetector detector{std::unique_ptr<HandsSolution>()};
    RawData centre;
    hand::add_point(centre, "Right", "wrist", {0.5, 0.8, 0});
    hand::add_point(centre, "Right", "middle_base", {0.5, 0.6, -0.04});
    detector._add_derived_landmarks(centre, "Right");
    auto c = *hand::find_point(centre, "Right", "palm_center");
    EXPECT_NEAR(c.x, 0.5, 1e-12);
    EXPECT_NEAR(c.y, 0.7, 1e-12);
    EXPECT_NEAR(c.z, -0.02, 1e-12);

    for (const auto& [side, z] : {std::pair<std::string, double>{"Right", -0.009}, {"Left", 0.009}}) {
        RawData raw;
        hand::add_point(raw, side, "wrist", {0.5, 0.8, 0});
        hand::add_point(raw, side, "middle_base", {0.5, 0.6, 0});
        hand::add_point(raw, side, "index_base", {0.45, 0.6, 0});
        hand::add_point(raw, side, "pinky_base", {0.55, 0.62, 0});
        detector._add_derived_landmarks(raw, side);
        auto n = *hand::find_point(raw, side, "palm_normal");
        EXPECT_NEAR(n.x, 0.5, 1e-12) << side;
        EXPECT_NEAR(n.y, 0.7, 1e-12) << side;
        EXPECT_NEAR(n.z, z, 1e-12) << side;
    }
}

}  // namespace
}  // namespace vexmoro
