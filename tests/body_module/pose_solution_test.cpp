// The pose solution on a real photograph (an astronaut from the waist up, facing the camera).
#include "body_module/pose_solution.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "common/errors.hpp"
#include "common/inference/model_files.hpp"
#include "common/inference/onnxruntime_engine.hpp"
#include "common/inference/opencv_dnn_engine.hpp"
#include "support/ml_images.hpp"

using namespace vexmoro;

namespace {

PoseOptions still() {
    PoseOptions o;
    o.static_image_mode = true;
    return o;
}

cv::Point2d px(const landmarks::NormalizedLandmark& l, const cv::Mat& frame) { return {l.x * frame.cols, l.y * frame.rows}; }

class PoseSolutionTest : public ::testing::Test {
protected:
    void SetUp() override {
        photo_ = test_images::astronaut_photo();
        ASSERT_FALSE(photo_.empty()) << "astronaut.png (package python3-skimage) is missing: run tools/setup.sh";
    }
    cv::Mat photo_;
};

}  // namespace

// Body parts read by eye from the photograph (pixels). The person's left is on the image's right.
TEST_F(PoseSolutionTest, LandmarksLieOnTheBodyParts) {
    PoseSolution pose(still());
    auto r = pose.process(photo_);
    ASSERT_TRUE(r.pose_landmarks);
    ASSERT_TRUE(r.pose_world_landmarks);
    const auto& lm = *r.pose_landmarks;
    ASSERT_EQ(lm.size(), 33u);
    ASSERT_EQ(r.pose_world_landmarks->size(), 33u);
    struct Part {
        int index;
        cv::Point2d at;
        double tolerance;
    } parts[] = {
        {0, {222, 127}, 15},   // nose
        {2, {248, 112}, 12},   // left eye
        {5, {203, 106}, 12},   // right eye
        {9, {235, 145}, 15},   // mouth left
        {10, {210, 143}, 15},  // mouth right
        {11, {320, 255}, 35},  // left shoulder
        {12, {110, 245}, 35},  // right shoulder
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(p.index);
        EXPECT_LT(cv::norm(px(lm[p.index], photo_) - p.at), p.tolerance);
    }
    for (int i : {0, 2, 5, 11, 12}) EXPECT_GT(lm[i].visibility, 0.9) << i;
    for (int i : {27, 28}) {  // ankles lie far below the frame
        EXPECT_LT(lm[i].visibility, 0.3) << i;
        EXPECT_GT(lm[i].y, 1.2) << i;
    }
    // Hips (23, 24) lie below the shoulders, elbows beside the body.
    EXPECT_GT(lm[23].y, lm[11].y);
    EXPECT_GT(lm[24].y, lm[12].y);
    EXPECT_GT(lm[11].x, lm[12].x);
    // World landmarks: metres, origin between the hips, y down: the nose is 0.4 to 0.9 m above it.
    const auto& w = *r.pose_world_landmarks;
    EXPECT_LT(std::abs((w[23].x + w[24].x) / 2), 0.1);
    EXPECT_LT(w[0].y, -0.4);
    EXPECT_GT(w[0].y, -0.9);
    EXPECT_EQ(w[0].visibility, lm[0].visibility);
}

TEST_F(PoseSolutionTest, VideoModeTracksAndDetectsAgainAfterLoss) {
    PoseSolution pose;
    auto first = pose.process(photo_);
    ASSERT_TRUE(first.pose_landmarks);
    auto second = pose.process(photo_);
    ASSERT_TRUE(second.pose_landmarks);
    EXPECT_EQ(pose.pose_detections_run(), 1);
    EXPECT_LT(cv::norm(px((*second.pose_landmarks)[0], photo_) - px((*first.pose_landmarks)[0], photo_)), 8);

    cv::Mat wall(512, 512, CV_8UC3, cv::Scalar(120, 120, 120));
    EXPECT_FALSE(pose.process(wall).pose_landmarks);
    EXPECT_FALSE(pose.process(wall).pose_landmarks);
    EXPECT_EQ(pose.pose_detections_run(), 2);
    EXPECT_TRUE(pose.process(photo_).pose_landmarks);
    EXPECT_EQ(pose.pose_detections_run(), 3);
    cv::Mat half;  // another frame size: the region in pixels no longer fits, detection runs
    cv::resize(photo_, half, cv::Size(256, 256), 0, 0, cv::INTER_AREA);
    auto small = pose.process(half);
    EXPECT_EQ(pose.pose_detections_run(), 4);
    ASSERT_TRUE(small.pose_landmarks);
    EXPECT_NEAR((*small.pose_landmarks)[0].x, (*first.pose_landmarks)[0].x, 0.03);

    PoseSolution each_frame(still());
    each_frame.process(photo_);
    each_frame.process(photo_);
    EXPECT_EQ(each_frame.pose_detections_run(), 2);
}

// Smoothing holds landmarks back when the person jumps: the first frame after a 30 px shift moves
// the nose less than 30 px; without smoothing it moves the full distance.
TEST_F(PoseSolutionTest, SmoothingDampsSuddenMoves) {
    cv::Mat shifted;
    cv::Matx23d m(1, 0, 30, 0, 1, 0);
    cv::warpAffine(photo_, shifted, m, photo_.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    auto nose_move = [&](bool smooth) {
        PoseOptions o;
        o.smooth_landmarks = smooth;
        PoseSolution pose(o);
        pose.process(photo_);
        const double before = (*pose.process(photo_).pose_landmarks)[0].x * photo_.cols;
        return (*pose.process(shifted).pose_landmarks)[0].x * photo_.cols - before;
    };
    const double raw = nose_move(false), smoothed = nose_move(true);
    EXPECT_NEAR(raw, 30, 6);
    EXPECT_LT(smoothed, raw - 5);
    EXPECT_GT(smoothed, 0);
}

TEST(PoseSolution, BadInputGivesClearErrors) {
    PoseSolution pose(still());
    try {
        pose.process(cv::Mat());
        ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "the image is empty");
    }
    EXPECT_THROW(pose.process(cv::Mat(4, 4, CV_8UC4)), ValueError);
    EXPECT_FALSE(pose.process(cv::Mat(1, 1, CV_8UC3, cv::Scalar(1, 2, 3))).pose_landmarks);
    PoseOptions o;
    o.min_tracking_confidence = -0.1;
    EXPECT_THROW(PoseSolution{o}, ValueError);
}

// The shipped landmark network holds only the outputs the solution reads: the segmentation mask's
// branch, which every run would compute and the solution would throw away, is left out of both files.
TEST(PoseSolution, TheLandmarkNetworkComputesNoSegmentation) {
    const std::vector<std::string> read = {"Identity", "Identity_1", "Identity_3", "Identity_4"};
    inference::OnnxRuntimeEngine ort(1);
    inference::OpenCvDnnEngine cv(1);
    for (inference::Engine* engine : std::vector<inference::Engine*>{&ort, &cv}) {
        SCOPED_TRACE(engine->name());
        auto names = engine->load(inference::model_file("body/pose_landmark_full" + engine->file_suffix()))->output_names();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, read);
    }
}
