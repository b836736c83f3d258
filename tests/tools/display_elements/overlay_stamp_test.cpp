// A learnt overlay applied to frames it never saw: the same pixels as drawing it, with no drawing.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "tools/display_elements/overlay_stamp.hpp"

namespace vexmoro {
namespace {

TEST(OverlayStamp, AppliedEqualsDrawnOnAnyPictureAndDrawsNoMore) {
    int draws = 0;
    // Thick outlines over thin strokes overlap, so many pixels are blended more than once.
    const OverlayStamp::Draw draw = [&](cv::Mat& m) {
        ++draws;
        cv::putText(m, "Walk 12", {30, 60}, cv::FONT_HERSHEY_SIMPLEX, 1.3, cv::Scalar::all(0), 5, cv::LINE_AA);
        cv::putText(m, "Walk 12", {30, 60}, cv::FONT_HERSHEY_SIMPLEX, 1.3, cv::Scalar::all(255), 2, cv::LINE_AA);
        cv::circle(m, {200, 120}, 9, cv::Scalar::all(255), cv::FILLED, cv::LINE_AA);
    };
    const cv::Size size(320, 240);
    OverlayStamp stamp;
    int frames = 0;
    while (!stamp.learn(size, draw, 10)) ++frames;
    EXPECT_EQ(frames, 25) << "256 grey values at 10 a frame";
    const int learnt = draws;

    cv::RNG rng(7);
    for (int i = 0; i < 5; ++i) {
        cv::Mat picture(size, CV_8UC3);
        rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
        if (i == 0) picture.setTo(cv::Scalar(0, 128, 255));  // flat channels of their own
        cv::Mat expected = picture.clone();
        draw(expected);
        stamp.apply(picture);
        EXPECT_EQ(cv::norm(picture, expected, cv::NORM_INF), 0) << "picture " << i;
    }
    EXPECT_EQ(draws, learnt + 5) << "only the comparisons drew";
    EXPECT_TRUE(stamp.learn(size, draw, 10));
    EXPECT_FALSE(stamp.learn({640, 480}, draw, 10)) << "another frame size is learnt afresh";
}

}  // namespace
}  // namespace vexmoro
