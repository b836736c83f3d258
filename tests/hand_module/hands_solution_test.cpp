// The hand solution on a real photograph (one left hand, palm to the camera, not mirrored).
#include "hand_module/hands_solution.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <set>

#include "common/errors.hpp"
#include "common/inference/onnxruntime_engine.hpp"
#include "common/inference/opencv_dnn_engine.hpp"
#include "support/ml_images.hpp"

using namespace vexmoro;

namespace {

HandsOptions still(int max_hands = 2) {
    HandsOptions o;
    o.static_image_mode = true;
    o.max_num_hands = max_hands;
    return o;
}

cv::Mat mirrored(const cv::Mat& m) {
    cv::Mat out;
    cv::flip(m, out, 1);
    return out;
}

cv::Point2d px(const landmarks::NormalizedLandmark& l, const cv::Mat& frame) { return {l.x * frame.cols, l.y * frame.rows}; }

class HandsSolutionTest : public ::testing::Test {
protected:
    void SetUp() override {
        photo_ = test_images::hand_photo();
        ASSERT_FALSE(photo_.empty()) << "handSrc.jpg (package opencv-doc) is missing: run tools/setup.sh";
    }
    cv::Mat photo_;
};

}  // namespace

// Joints read by eye from the photograph (pixels): each tip is found within 25 px.
TEST_F(HandsSolutionTest, FindsTheHandsJointsAndHandedness) {
    HandsSolution hands(still());
    auto r = hands.process(photo_);
    ASSERT_EQ(r.multi_hand_landmarks.size(), 1u);
    ASSERT_EQ(r.multi_handedness.size(), 1u);
    ASSERT_EQ(r.multi_hand_world_landmarks.size(), 1u);
    const auto& lm = r.multi_hand_landmarks[0];
    ASSERT_EQ(lm.size(), 21u);
    struct Joint {
        int index;
        cv::Point2d at;
    } joints[] = {{4, {250, 22}}, {8, {485, 140}}, {12, {540, 258}}, {16, {515, 325}}, {20, {428, 435}},
                  {9, {300, 250}}, {0, {15, 260}}};
    for (const auto& j : joints) {
        SCOPED_TRACE(j.index);
        EXPECT_LT(cv::norm(px(lm[j.index], photo_) - j.at), j.index == 0 ? 45 : 25);
    }
    EXPECT_NEAR(lm[0].z, 0, 1e-6);  // depth is relative to the wrist
    // MediaPipe labels as if the image were mirrored: a left hand seen unmirrored reads "Right".
    EXPECT_EQ(r.multi_handedness[0].label, "Right");
    EXPECT_EQ(r.multi_handedness[0].index, 1);
    EXPECT_GT(r.multi_handedness[0].score, 0.5);
    auto m = hands.process(mirrored(photo_));
    ASSERT_EQ(m.multi_handedness.size(), 1u);
    EXPECT_EQ(m.multi_handedness[0].label, "Left");
    EXPECT_NEAR(px(m.multi_hand_landmarks[0][8], photo_).x, 640 - px(lm[8], photo_).x, 10);
    // World landmarks are metres: a hand is about 0.1 to 0.25 m from wrist to middle tip.
    const auto& w = r.multi_hand_world_landmarks[0];
    const double span = cv::norm(cv::Point3d(w[12].x - w[0].x, w[12].y - w[0].y, w[12].z - w[0].z));
    EXPECT_GT(span, 0.1);
    EXPECT_LT(span, 0.25);
}

TEST_F(HandsSolutionTest, MaxNumHandsLimitsTheHandsReported) {
    cv::Mat both;
    cv::hconcat(photo_, mirrored(photo_), both);  // a right-looking and a left-looking hand
    auto two = HandsSolution(still(2)).process(both);
    ASSERT_EQ(two.multi_hand_landmarks.size(), 2u);
    std::set<std::string> labels = {two.multi_handedness[0].label, two.multi_handedness[1].label};
    EXPECT_EQ(labels, (std::set<std::string>{"Left", "Right"}));
    EXPECT_EQ(HandsSolution(still(1)).process(both).multi_hand_landmarks.size(), 1u);
}

// In video mode the second frame follows the hand from the first frame's landmarks, without a palm
// detection; losing the hand brings detection back.
TEST_F(HandsSolutionTest, VideoModeTracksFromFrameToFrame) {
    HandsOptions o;
    o.max_num_hands = 1;
    HandsSolution hands(o);
    auto first = hands.process(photo_);
    EXPECT_EQ(hands.palm_detections_run(), 1);
    auto second = hands.process(photo_);
    EXPECT_EQ(hands.palm_detections_run(), 1);
    ASSERT_EQ(second.multi_hand_landmarks.size(), 1u);
    // The tips stay put; the wrist lies at the frame's edge, where the models are less sure.
    for (int i : {0, 4, 8, 12, 16, 20})
        EXPECT_LT(cv::norm(px(second.multi_hand_landmarks[0][i], photo_) - px(first.multi_hand_landmarks[0][i], photo_)),
                  i == 0 ? 40 : 8)
            << i;
    EXPECT_EQ(second.multi_handedness[0].label, "Right");

    cv::Mat empty_table(480, 640, CV_8UC3, cv::Scalar(200, 200, 195));
    EXPECT_TRUE(hands.process(empty_table).multi_hand_landmarks.empty());  // tracked region shows no hand
    EXPECT_TRUE(hands.process(empty_table).multi_hand_landmarks.empty());
    EXPECT_EQ(hands.palm_detections_run(), 2);  // nothing tracked after the loss: detection again
    EXPECT_EQ(hands.process(photo_).multi_hand_landmarks.size(), 1u);
    EXPECT_EQ(hands.palm_detections_run(), 3);
    // Regions belong to the frame size they were found in: a smaller frame is searched afresh.
    cv::Mat half;
    cv::resize(photo_, half, cv::Size(320, 240), 0, 0, cv::INTER_AREA);
    auto small = hands.process(half);
    EXPECT_EQ(hands.palm_detections_run(), 4);
    ASSERT_EQ(small.multi_hand_landmarks.size(), 1u);
    EXPECT_NEAR(small.multi_hand_landmarks[0][8].x, second.multi_hand_landmarks[0][8].x, 0.02);

    // With room for two hands, detection keeps running beside the one tracked hand, and the tracked
    // hand replaces the detection of the same hand.
    HandsSolution two;
    two.process(photo_);
    EXPECT_EQ(two.process(photo_).multi_hand_landmarks.size(), 1u);
    EXPECT_EQ(two.palm_detections_run(), 2);
}

TEST_F(HandsSolutionTest, OpenCvEngineGivesTheSameLandmarks) {
    auto ort = HandsSolution(still(), std::make_shared<inference::OnnxRuntimeEngine>(4)).process(photo_);
    auto cv = HandsSolution(still(), std::make_shared<inference::OpenCvDnnEngine>(4)).process(photo_);
    ASSERT_EQ(ort.multi_hand_landmarks.size(), 1u);
    ASSERT_EQ(cv.multi_hand_landmarks.size(), 1u);
    for (int i = 0; i < 21; ++i)
        EXPECT_LT(cv::norm(px(ort.multi_hand_landmarks[0][i], photo_) - px(cv.multi_hand_landmarks[0][i], photo_)), 0.5);
    EXPECT_NEAR(ort.multi_handedness[0].score, cv.multi_handedness[0].score, 1e-3);
}

TEST(HandsSolution, BadInputGivesClearErrors) {
    HandsSolution hands(still());
    struct Case {
        cv::Mat image;
        const char* message;
    } cases[] = {
        {cv::Mat(), "the image is empty"},
        {cv::Mat(10, 10, CV_8UC1, cv::Scalar(0)), "the image must have 3 channels of 8 bits (got 1 channels of depth 0)"},
        {cv::Mat(10, 10, CV_8UC4, cv::Scalar(0)), "the image must have 3 channels of 8 bits (got 4 channels of depth 0)"},
        {cv::Mat(10, 10, CV_32FC3, cv::Scalar(0)), "the image must have 3 channels of 8 bits (got 3 channels of depth 5)"},
    };
    for (const auto& c : cases) {
        try {
            hands.process(c.image);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Tiny frames are valid frames without a hand.
    EXPECT_TRUE(hands.process(cv::Mat(1, 1, CV_8UC3, cv::Scalar(9, 9, 9))).multi_hand_landmarks.empty());
    EXPECT_TRUE(hands.process(cv::Mat(1, 300, CV_8UC3, cv::Scalar(9, 9, 9))).multi_hand_landmarks.empty());

    auto options_error = [](HandsOptions o) {
        try {
            HandsSolution h(o);
        } catch (const ValueError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    HandsOptions o;
    o.max_num_hands = 0;
    EXPECT_EQ(options_error(o), "max_num_hands must be at least 1");
    o = {};
    o.min_detection_confidence = 1.5;
    EXPECT_EQ(options_error(o), "min_detection_confidence must be between 0 and 1");
    o = {};
    o.model_complexity = 3;
    EXPECT_EQ(options_error(o), "model_complexity must be 0 or 1");
    o = {};
    o.palm_search_interval = 0;
    EXPECT_EQ(options_error(o), "palm_search_interval must be at least 1");
}

namespace {
// Looks for model files that do not exist.
class ElsewhereEngine : public inference::OnnxRuntimeEngine {
public:
    ElsewhereEngine() : OnnxRuntimeEngine(1) {}
    std::string file_suffix() const override { return ".absent.onnx"; }
};
}  // namespace

TEST(HandsSolution, MissingModelNamesTheFile) {
    try {
        HandsSolution hands({}, std::make_shared<ElsewhereEngine>());
        FAIL() << "no error";
    } catch (const FileNotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find("palm_detection_full.absent.onnx"), std::string::npos) << e.what();
    }
}
