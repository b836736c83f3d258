// Pure steps of the landmark solutions on hand-made values.
#include "common/landmark_pipeline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "body_module/pose_solution.hpp"
#include "common/landmark_smoothing.hpp"
#include "hand_module/hands_solution.hpp"

using namespace vexmoro;
using namespace vexmoro::landmarks;

namespace {
constexpr float kPi = static_cast<float>(M_PI);
}

TEST(Anchors, GridsOfBothDetectors) {
    struct Case {
        AnchorOptions options;
        size_t count;
        size_t second_grid_start;
        float first, second_grid_first, last;
    } cases[] = {
        // palm: 24x24 x 2, then 12x12 x 6 (three layers of stride 16 share one grid)
        {{192, {8, 16, 16, 16}}, 2016, 1152, 0.5f / 24, 0.5f / 12, 11.5f / 12},
        // pose: 28x28 x 2, 14x14 x 2, 7x7 x 6
        {{224, {8, 16, 32, 32, 32}}, 2254, 1568, 0.5f / 28, 0.5f / 14, 6.5f / 7},
    };
    for (const auto& c : cases) {
        auto a = generate_anchors(c.options);
        ASSERT_EQ(a.size(), c.count);
        EXPECT_FLOAT_EQ(a[0].x, c.first);
        EXPECT_FLOAT_EQ(a[0].y, c.first);
        EXPECT_FLOAT_EQ(a[1].x, c.first);  // two anchors per cell in the first grid
        EXPECT_FLOAT_EQ(a[2].x, 3 * c.first);
        EXPECT_FLOAT_EQ(a[c.second_grid_start].x, c.second_grid_first);
        EXPECT_FLOAT_EQ(a[c.second_grid_start - 1].x, 1 - c.first);
        EXPECT_FLOAT_EQ(a.back().x, c.last);
        EXPECT_FLOAT_EQ(a.back().y, c.last);
    }
    EXPECT_FLOAT_EQ(generate_anchors({224, {8, 16, 32, 32, 32}})[1568 + 392].x, 0.5f / 7);
}

TEST(Detections, DecodeThresholdAndWeightedSuppression) {
    const std::vector<Anchor> anchors = {{0.25f, 0.25f}, {0.25f, 0.25f}, {0.75f, 0.75f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    // rows: dx, dy, w, h (input pixels, scale 100), one keypoint
    const float boxes[] = {
        0,  0,  20, 20, -5, 0,  // A: centre (0.25,0.25), 0.2 wide, score 0.9
        2,  0,  20, 20, 5,  0,  // A': shifted 0.02 right, overlaps A, score 0.6
        0,  0,  10, 10, 0,  0,  // B: far away, score 0.8
        0,  0,  -4, 10, 0,  0,  // negative width: dropped
        0,  0,  10, 10, 0,  0,  // below the threshold
    };
    const float scores[] = {std::log(0.9f / 0.1f), std::log(0.6f / 0.4f), std::log(0.8f / 0.2f), 5.0f, -3.0f};
    auto decoded = decode_detections(boxes, scores, anchors, 1, 100, 0.5f);
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_NEAR(decoded[0].score, 0.9f, 1e-5);
    EXPECT_NEAR(decoded[0].xmin, 0.15f, 1e-6);
    EXPECT_NEAR(decoded[0].width, 0.2f, 1e-6);
    EXPECT_NEAR(decoded[0].keypoints[0].x, 0.2f, 1e-6);

    auto kept = weighted_nms(decoded, 0.3f);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_NEAR(kept[0].score, 0.9f, 1e-5);  // the cluster keeps its best score...
    const float shift = 0.02f * 0.6f / 1.5f;  // ...and the score-weighted box and keypoints
    EXPECT_NEAR(kept[0].xmin, 0.15f + shift, 1e-5);
    EXPECT_NEAR(kept[0].width, 0.2f, 1e-5);
    EXPECT_NEAR(kept[0].keypoints[0].x, (0.2f * 0.9f + 0.3f * 0.6f) / 1.5f, 1e-5);
    EXPECT_NEAR(kept[1].score, 0.8f, 1e-5);
    EXPECT_NEAR(kept[1].xmin, 0.7f, 1e-6);

    const float nan_box[] = {0, 0, NAN, 10, 0, 0};
    const float high[] = {5.0f};
    EXPECT_TRUE(decode_detections(nan_box, high, {{0.5f, 0.5f}}, 1, 100, 0.5f).empty());
}

TEST(Letterbox, PaddingAndItsRemoval) {
    struct Case {
        int w, h;
        float left, top;
    } cases[] = {{640, 480, 0, 0.125f}, {480, 640, 0.125f, 0}, {300, 300, 0, 0}};
    for (const auto& c : cases) {
        const Letterbox pad = letterbox_padding(c.w, c.h);
        EXPECT_FLOAT_EQ(pad.left, c.left);
        EXPECT_FLOAT_EQ(pad.right, c.left);
        EXPECT_FLOAT_EQ(pad.top, c.top);
        EXPECT_FLOAT_EQ(pad.bottom, c.top);
        Detection d;
        d.xmin = c.left + 0.1f;
        d.ymin = c.top;
        d.width = 0.2f;
        d.height = 1 - 2 * c.top;
        d.keypoints = {{0.5f, 0.5f}};
        remove_letterbox(d, pad);
        EXPECT_NEAR(d.xmin, 0.1f / (1 - 2 * c.left), 1e-6);
        EXPECT_NEAR(d.ymin, 0, 1e-6);
        EXPECT_NEAR(d.height, 1, 1e-6);
        EXPECT_NEAR(d.keypoints[0].x, 0.5f, 1e-6);
    }
    // The letterboxed tensor: frame in the middle band, zero border above and below.
    cv::Mat frame(120, 160, CV_8UC3, cv::Scalar(255, 0, 0));
    auto t = letterbox_tensor(frame, 16, InputRange::MinusOneToOne);
    ASSERT_EQ(t.shape, (std::vector<int64_t>{1, 3, 16, 16}));
    EXPECT_FLOAT_EQ(t.data[0 * 16 + 8], -1.0f);  // red plane, top border row
    EXPECT_FLOAT_EQ(t.data[8 * 16 + 8], 1.0f);   // red plane, middle
    EXPECT_FLOAT_EQ(t.data[256 + 8 * 16 + 8], -1.0f);  // green plane
}

// Rotation from a direction, and the hand's region from a palm: the box moves half its height towards
// the fingers, whichever way they point.
TEST(Roi, RotationAndPalmRegion) {
    struct Case {
        cv::Point2f direction;
        float rotation;
        cv::Point2f shift;  // of the centre, in box heights
    } cases[] = {
        {{0, -1}, 0, {0, -0.5f}},           // fingers up
        {{1, 0}, kPi / 2, {0.5f, 0}},       // fingers right
        {{-1, 0}, -kPi / 2, {-0.5f, 0}},    // fingers left
        {{0, 1}, -kPi, {0, 0.5f}},          // fingers down
        {{1, -1}, kPi / 4, {0.3536f, -0.3536f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        const cv::Point2f wrist(100, 100);
        EXPECT_NEAR(rotation_between(wrist, wrist + 30 * c.direction), c.rotation, 1e-5);
        Detection palm;  // 40x20 px box centred at (100, 80) in a 200x100 frame
        palm.xmin = 0.4f;
        palm.ymin = 0.7f;
        palm.width = 0.2f;
        palm.height = 0.2f;
        palm.keypoints.assign(3, {0.5f, 0.8f});
        palm.keypoints[2] = {0.5f + c.direction.x * 0.1f, 0.8f + c.direction.y * 0.2f};  // 20 px per unit
        const Roi roi = hand_roi_from_palm(palm, 200, 100);
        EXPECT_NEAR(roi.rotation, normalize_radians(c.rotation), 1e-5);
        EXPECT_NEAR(roi.cx, 100 + c.shift.x * 20, 1e-3);  // the box is 40 x 20 px
        EXPECT_NEAR(roi.cy, 80 + c.shift.y * 20, 1e-3);
        EXPECT_NEAR(roi.width, 40 * 2.6f, 1e-3);  // squared to the long side, then scaled
        EXPECT_NEAR(roi.height, 40 * 2.6f, 1e-3);
    }
    EXPECT_NEAR(normalize_radians(3 * kPi / 2), -kPi / 2, 1e-5);
    EXPECT_NEAR(normalize_radians(-3 * kPi / 2), kPi / 2, 1e-5);
}

// A bright dot seen through a rotated crop is projected back onto itself.
TEST(Roi, CropAndProjectionAreInverse) {
    cv::Mat frame(100, 200, CV_8UC3, cv::Scalar(0, 0, 0));
    const cv::Point dot(150, 30);
    cv::circle(frame, dot, 2, cv::Scalar(255, 255, 255), cv::FILLED);
    for (float rotation : {0.0f, kPi / 2, -kPi / 2, kPi, 0.6f}) {
        SCOPED_TRACE(rotation);
        const Roi roi{130, 45, 80, 80, rotation};
        auto t = crop_tensor(frame, roi, 64, InputRange::ZeroToOne);
        cv::Mat red(64, 64, CV_32F, t.data.data());
        cv::Point best;
        cv::minMaxLoc(red, nullptr, nullptr, nullptr, &best);
        const cv::Point2f back = project_to_frame(roi, (best.x + 0.5f) / 64, (best.y + 0.5f) / 64);
        EXPECT_NEAR(back.x, dot.x, 2.0);
        EXPECT_NEAR(back.y, dot.y, 2.0);
    }
    // Outside the frame the border is replicated, not black.
    cv::Mat grey(50, 50, CV_8UC3, cv::Scalar(100, 100, 100));
    auto t = crop_tensor(grey, Roi{0, 0, 60, 60, 0.3f}, 8, InputRange::ZeroToOne);
    EXPECT_NEAR(t.data[0], 100 / 255.0f, 1e-5);
}

// The next frame's hand region from landmarks turns with the hand: rotating the 21 points about the
// wrist rotates the region the same way and keeps its size.
TEST(Roi, HandRegionFromLandmarksFollowsRotation) {
    std::vector<cv::Point2f> upright(21);
    const cv::Point2f wrist(200, 300);
    for (int i = 0; i < 21; ++i) {
        const int finger = i == 0 ? 0 : (i - 1) / 4, joint = i == 0 ? 0 : (i - 1) % 4 + 1;
        upright[i] = wrist + cv::Point2f(-40 + 20 * finger, -25.0f * joint - (finger == 0 ? 0 : 30));
    }
    upright[0] = wrist;
    const Roi base = hand_roi_from_landmarks(upright);
    EXPECT_NEAR(base.width, base.height, 1e-3);
    for (float rotation : {0.0f, kPi / 2, -kPi / 2, kPi}) {
        SCOPED_TRACE(rotation);
        const float c = std::cos(rotation), s = std::sin(rotation);
        std::vector<cv::Point2f> turned;
        for (const auto& p : upright) {
            const cv::Point2f d = p - wrist;
            turned.push_back(wrist + cv::Point2f(c * d.x - s * d.y, s * d.x + c * d.y));
        }
        const Roi roi = hand_roi_from_landmarks(turned);
        EXPECT_NEAR(std::remainder(roi.rotation - (base.rotation + rotation), 2 * kPi), 0, 1e-4);
        EXPECT_NEAR(roi.width, base.width, 1e-2);
        const cv::Point2f d(base.cx - wrist.x, base.cy - wrist.y);
        EXPECT_NEAR(roi.cx, wrist.x + c * d.x - s * d.y, 1e-2);
        EXPECT_NEAR(roi.cy, wrist.y + s * d.x + c * d.y, 1e-2);
    }
}

TEST(Roi, PoseRegionFromAlignmentPoints) {
    const Roi roi = pose_roi_from_points({100, 200}, {100, 120});  // body upright, 80 px
    EXPECT_NEAR(roi.rotation, 0, 1e-6);
    EXPECT_NEAR(roi.cx, 100, 1e-4);
    EXPECT_NEAR(roi.cy, 200, 1e-4);
    EXPECT_NEAR(roi.width, 2 * 80 * 1.25, 1e-3);
    EXPECT_NEAR(pose_roi_from_points({100, 200}, {180, 200}).rotation, kPi / 2, 1e-6);
}

TEST(Roi, OverlapOfAxisAlignedRegions) {
    const Roi a{50, 50, 20, 20, 0};
    EXPECT_NEAR(roi_overlap(a, a, 100, 100), 1, 1e-6);
    EXPECT_NEAR(roi_overlap(a, Roi{60, 50, 20, 20, 1.0f}, 100, 100), 1.0f / 3, 1e-5);  // rotation ignored
    EXPECT_EQ(roi_overlap(a, Roi{80, 80, 20, 20, 0}, 100, 100), 0);
}

TEST(Heatmap, RefinesOnlyConfidentLandmarks) {
    const int rows = 8, cols = 8, n = 2;
    std::vector<float> map(rows * cols * n, -10.0f);
    map[(2 * cols + 5) * n + 0] = 10;  // landmark 0: one confident cell at column 5, row 2
    map[(2 * cols + 6) * n + 0] = 10;  // and column 6
    map[(2 * cols + 5) * n + 1] = 0;   // landmark 1: at most 0.5 -> still refined (>= 0.5)
    std::vector<cv::Point2f> pts = {{4.5f / 8, 2.5f / 8}, {5.2f / 8, 2.2f / 8}, {1.5f, 0.5f}};
    refine_from_heatmap(pts, map.data(), rows, cols, n);
    EXPECT_NEAR(pts[0].x, 5.5f / 8, 1e-3);  // integer cell indices, no half-cell offset
    EXPECT_NEAR(pts[0].y, 2.0f / 8, 1e-3);
    EXPECT_NE(pts[1].x, 5.2f / 8);
    std::vector<float> flat(rows * cols * n, -10.0f);
    std::vector<cv::Point2f> unchanged = {{0.3f, 0.3f}, {-0.1f, 0.5f}};
    refine_from_heatmap(unchanged, flat.data(), rows, cols, n);
    EXPECT_FLOAT_EQ(unchanged[0].x, 0.3f);
    EXPECT_FLOAT_EQ(unchanged[1].x, -0.1f);
}

TEST(Smoothing, OneEuroFilterSteps) {
    // With beta 0 the filter is a low-pass at min_cutoff: alpha = 1 / (1 + tau / te).
    OneEuroFilter f(30, 1.0, 0.0, 1.0);
    EXPECT_DOUBLE_EQ(f.apply(33333, 1, 10), 10);  // first value passes through
    const double te = 0.033333, tau = 1 / (2 * M_PI), alpha = 1 / (1 + tau / te);
    EXPECT_NEAR(f.apply(66666, 1, 20), 10 + alpha * 10, 1e-4);
    EXPECT_DOUBLE_EQ(f.apply(66666, 1, 50), 50);  // a repeated timestamp passes through
    // Speed raises the cut-off: a fast move is followed more closely with a larger beta.
    OneEuroFilter slow(30, 0.05, 0, 1), fast(30, 0.05, 80, 1);
    double a = 0, b = 0;
    for (int i = 1; i <= 5; ++i) {
        a = slow.apply(i * 33333, 0.01, i * 10.0);
        b = fast.apply(i * 33333, 0.01, i * 10.0);
    }
    EXPECT_LT(a, b);
    EXPECT_LT(b, 50.0);
    PointsSmoother points({0.05, 80, 1});
    std::vector<double> xyz = {1, 2, 3};
    points.apply(33333, 1e-9, true, xyz);  // no usable object scale: unfiltered
    EXPECT_EQ(xyz, (std::vector<double>{1, 2, 3}));
}
