/*
 * Runs the hand and pose solutions on still photos and prints labels, scores and landmarks for
 * reading by eye. The assertions cover only that the photos load, that the unflipped photo shows
 * one hand and that each pose pass yields landmarks.
 */
#include "hand_module/hands_solution.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "ml/ml_images.hpp"

using namespace vexmoro;

TEST(HandsSolutionProbe, Print) {
    cv::Mat rgb = test_images::hand_photo();
    ASSERT_FALSE(rgb.empty());
    HandsSolution hands(HandsOptions{true, 2, 1, 0.5, 0.5});
    auto r = hands.process(rgb);
    ASSERT_EQ(r.multi_hand_landmarks.size(), 1u);
    std::printf("label %s %.3f\n", r.multi_handedness[0].label.c_str(), r.multi_handedness[0].score);
    for (auto& l : r.multi_hand_landmarks[0]) std::printf("%.1f %.1f %.3f\n", l.x * 640, l.y * 480, l.z);
    cv::Mat flipped;
    // Flip code 1 mirrors left and right, so the two printed labels show how handedness reacts to
    // a mirrored image.
    cv::flip(rgb, flipped, 1);
    r = hands.process(flipped);
    std::printf("label %s %.3f\n", r.multi_handedness[0].label.c_str(), r.multi_handedness[0].score);
}
#include "body_module/pose_solution.hpp"
TEST(PoseProbe, Print) {
    cv::Mat rgb = test_images::astronaut_photo();
    ASSERT_FALSE(rgb.empty());
    PoseSolution pose;
    // One solution object gets the same photo three times, so the run count shows whether later
    // passes detect again.
    for (int k = 0; k < 3; ++k) {
    auto r = pose.process(rgb);
    ASSERT_TRUE(r.pose_landmarks);
    for (int i : {0, 2, 5, 7, 8, 11, 12, 13, 14, 15, 16, 23, 24, 27, 28}) { auto& l = (*r.pose_landmarks)[i]; std::printf("%d %.1f %.1f %.3f v%.3f\n", i, l.x * 512, l.y * 512, l.z, l.visibility); }
    std::printf("runs %d\n", pose.pose_detections_run());
    }
}
