// Root-relative poses, their translation into camera space, the one-euro filter and identity tracking.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "common/errors.hpp"
#include "eye_module/pose3d/modules/legacy_pose_extractor.hpp"
#include "eye_module/pose3d/modules/one_euro_filter.hpp"
#include "eye_module/pose3d/modules/parse_poses.hpp"
#include "eye_module/pose3d/modules/pose.hpp"
#include "support/error_message.hpp"

namespace vexmoro {
namespace {

// The three factors match 1 / (1 + rate / (2 * pi * cut-off)): a rate of 15 with a cut-off of 1
// gives 1 / (1 + 2.387) = 0.295. Filters keep state between calls, so the order of calls matters.
TEST(OneEuroFilter, WorkedValues) {
    EXPECT_NEAR(get_alpha(), 0.173170, 1e-6);
    EXPECT_NEAR(get_alpha(15, 1), 0.295218, 1e-6);
    EXPECT_NEAR(get_alpha(80, 1), 0.072820, 1e-6);

    OneEuroFilter f;
    EXPECT_EQ(f(0.0), 0.0);
    // The number fits a rate of 15 with a minimum cut-off and a beta of 1: the speed 15 is
    // smoothed to 15 * 0.295218 = 4.428, which lifts the cut-off to 5.428 and the factor to 1 / (1
    // + 15 / (2 * pi * 5.428)).
    EXPECT_NEAR(f(1.0), 0.694544, 1e-6);

    OneEuroFilter constant(80, 3, 0.5);
    EXPECT_EQ(constant(7.25), 7.25);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(constant(7.25), 7.25);

    LowPassFilter low;
    EXPECT_EQ(low(0.0), 0.0);
    EXPECT_EQ(low(1.0), 0.5);

    // beta 0: a plain exponential filter with the factor of the minimum cut-off.
    OneEuroFilter plain(15, 1, 0);
    // The first call returns its input whatever the factor, so it only sets the starting point;
    // the step from 0 to 1 then shows the factor itself.
    plain(0.0);
    EXPECT_NEAR(plain(1.0), get_alpha(15, 1), 1e-12);
}

// Sets six keypoints, twice what a match needs, and leaves the rest at (-1, -1), which stands for
// absent. The x values run from 100 to 200, so a shift of 400 moves a body well clear of the
// unshifted one.
std::vector<cv::Point> body(int dx, int dy) {
    std::vector<cv::Point> k(Pose::num_kpts, cv::Point(-1, -1));
    for (int i = 0; i < 6; ++i) k[i] = cv::Point(100 + 20 * i + dx, 100 + 30 * (i % 3) + dy);
    return k;
}

// Ids are handed out by confidence, not by position in the list: the pose at index 1 has 0.9 and
// gets 0, the one at index 0 has 0.5 and gets 1.
TEST(PoseTracking, FreshIdsFollowConfidenceAndMatchesTakeIdsAndFilters) {
    PoseIdCounter counter;
    std::vector<Pose> first = {Pose(body(0, 0), 0.5), Pose(body(400, 0), 0.9)};
    propagate_ids({}, first, counter);
    EXPECT_EQ(first[1].id(), 0);
    EXPECT_EQ(first[0].id(), 1);
    EXPECT_EQ(counter.last_id, 1);

    // Nothing current: nothing changes.
    std::vector<Pose> none;
    propagate_ids(first, none, counter);
    EXPECT_EQ(counter.last_id, 1);

    // Both current poses resemble first[0]: the more confident takes its id and filters.
    std::vector<Pose> second = {Pose(body(1, 1), 0.3), Pose(body(2, 0), 0.8)};
    // The pose with 0.8 chooses first and uses up first[0]. The other finds it taken, and first[1]
    // is about 400 away, so it gets the fresh id 2 and filters of its own.
    propagate_ids(first, second, counter);
    EXPECT_EQ(second[1].id(), 1);
    EXPECT_EQ(second[1].translation_filter(), first[0].translation_filter());
    EXPECT_EQ(second[0].id(), 2);
    EXPECT_NE(second[0].translation_filter(), first[0].translation_filter());
}

// Pairs of absent keypoints must not count: a and b are equal in every entry, yet the similarity
// is only the number that are set. With 3 the second pose takes over id 0; with 2 it is treated as
// new and gets 1.
TEST(PoseTracking, AMatchNeedsThreeAgreeingKeypoints) {
    for (const int shared : {2, 3}) {
        std::vector<cv::Point> a(Pose::num_kpts, cv::Point(-1, -1));
        std::vector<cv::Point> b = a;
        for (int i = 0; i < shared; ++i) a[i] = b[i] = cv::Point(50 + 40 * i, 60 + 25 * i);
        PoseIdCounter counter;
        std::vector<Pose> previous = {Pose(a, 1.0)};
        propagate_ids({}, previous, counter);
        std::vector<Pose> current = {Pose(b, 1.0)};
        propagate_ids(previous, current, counter);
        EXPECT_EQ(get_similarity(previous[0], current[0]), shared);
        EXPECT_EQ(current[0].id(), shared == 3 ? 0 : 1) << shared << " shared keypoints";
    }
}

TEST(PoseTranslation, WorkedExample) {
    // Keypoints 0 and 1 valid: 3D (0, 0, 5) and (10, 0, -5), 2D (20, 10) and (25, 10) on a feature
    // map 40 wide and 30 high; fx 512, input scale 0.5, stride 8 give a focal term of 32.
    std::vector<float> p3(76, 0.0f), p2(58, -1.0f);
    const float k3[2][3] = {{0, 0, 5}, {10, 0, -5}};
    const float k2[2][2] = {{20, 10}, {25, 10}};
    // A 3D row has four numbers for each of 19 keypoints (76), a 2D row three for each and one
    // more at the end (58). The -1 fill marks the other keypoints as not seen.
    for (int k = 0; k < 2; ++k) {
        for (int a = 0; a < 3; ++a) p3[4 * k + a] = k3[k][a];
        p2[3 * k] = k2[k][0];
        p2[3 * k + 1] = k2[k][1];
        p2[3 * k + 2] = 0.9f;
    }
    const auto t = pose_translation(p3.data(), p2.data(), {57, 30, 40}, 512 * 0.5 / 8);
    ASSERT_TRUE(t);
    // Relative to the map's centre (20, 15) the 2D points are (0, -5) and (5, -5), with mean (2.5,
    // -5); the 3D x and y have mean (5, 0). The spread in 3D is twice that in 2D, so x is 2.5 * 2
    // - 5 = 0, y is -5 * 2 - 0 = -10 and the depth is 32 * 2 = 64.
    EXPECT_NEAR((*t)[0], 0.0, 1e-9);
    EXPECT_NEAR((*t)[1], -10.0, 1e-9);
    EXPECT_NEAR((*t)[2], 64.0, 1e-9);
}

TEST(PoseTranslation, NoneRatherThanNonFiniteValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<std::array<float, 5>> keypoints;  // 3D x, y, z and 2D x, y of the valid ones
        double focal;
    };
    // One keypoint, or several on one spot, has no spread in 2D, which leaves the scale between 3D
    // and 2D undefined. The last three cases take the worked example above and spoil one number
    // each.
    const std::vector<Case> cases = {
        {"no valid keypoint", {}, 32},
        {"a single valid keypoint", {{0, 0, 5, 20, 10}}, 32},
        {"all valid keypoints on one point", {{0, 0, 5, 20, 10}, {10, 0, -5, 20, 10}}, 32},
        {"a NaN 3D value", {{0, 0, 5, 20, 10}, {nan, 0, -5, 25, 10}}, 32},
        {"an infinite 3D value", {{0, inf, 5, 20, 10}, {10, 0, -5, 25, 10}}, 32},
        {"an infinite focal length", {{0, 0, 5, 20, 10}, {10, 0, -5, 25, 10}}, std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : cases) {
        std::vector<float> p3(76, 0.0f), p2(58, -1.0f);
        for (std::size_t k = 0; k < c.keypoints.size(); ++k) {
            for (int a = 0; a < 3; ++a) p3[4 * k + a] = c.keypoints[k][a];
            p2[3 * k] = c.keypoints[k][3];
            p2[3 * k + 1] = c.keypoints[k][4];
            p2[3 * k + 2] = 0.9f;
        }
        EXPECT_FALSE(pose_translation(p3.data(), p2.data(), {57, 30, 40}, c.focal)) << c.name;
    }
}

// Network outputs holding one person: neck (extractor type 1) and types 2 and 5 as blobs on a
// 16 x 16 grid, fields along limbs 0 and 1, and features whose channel c holds c / 100 everywhere
// except at the type-2 keypoint's cell, where it holds 1.
PoseNetworkOutputs one_person(float neck_peak) {
    PoseNetworkOutputs out{ChannelMaps(57, 16, 16), ChannelMaps(19, 16, 16), ChannelMaps(38, 16, 16)};
    // The right and lower neighbours are the stronger ones, which settles the maximum of the
    // enlarged map on a single cell: for cell 4 it is 4 * 4 + 2 = 18.
    auto blob = [&](int type, int x, int y, float peak) {
        out.heatmaps.at(type, y, x) = peak;
        out.heatmaps.at(type, y, x + 1) = 0.6f * peak;
        out.heatmaps.at(type, y, x - 1) = 0.5f * peak;
        out.heatmaps.at(type, y + 1, x) = 0.6f * peak;
        out.heatmaps.at(type, y - 1, x) = 0.5f * peak;
    };
    blob(1, 4, 4, neck_peak);
    blob(2, 8, 4, 1.0f);
    blob(5, 4, 8, 1.0f);
    out.heatmaps.plane(18).setTo(1.0f);  // the background channel is never read
    // Limb 0 runs right from (4, 4) to (8, 4), so its first channel is set; limb 1 runs down to
    // (4, 8), so its second is.
    out.pafs.plane(BODY_PARTS_PAF_IDS[0].first).setTo(1.0f);
    out.pafs.plane(BODY_PARTS_PAF_IDS[1].second).setTo(1.0f);
    for (int c = 0; c < 57; ++c) {
        out.features.plane(c).setTo(c / 100.0f);
        // Row 4, column 8. This has to come after setTo, which would overwrite it.
        out.features.at(c, 4, 8) = 1.0f;
    }
    return out;
}

TEST(RootRelativePoses, PanopticOrderNeckReadOutAndLimbRefinement) {
    const RootRelativePoses r = get_root_relative_poses(one_person(1.0f));
    EXPECT_EQ(r.features_shape, (std::array<int, 3>{57, 16, 16}));
    ASSERT_EQ(r.poses_2d.rows, 1);
    ASSERT_EQ(r.poses_2d.cols, 58);
    ASSERT_EQ(r.poses_3d.cols, 76);
    // Rows are flat: keypoint k starts at 3 * k in 2D and at 4 * k in 3D, so index 27 of p2 is
    // panoptic 9 and index 9 is panoptic 3.
    const float* p2 = r.poses_2d.ptr<float>(0);
    const float* p3 = r.poses_3d.ptr<float>(0);
    // Extractor neck (1) is panoptic 0; extractor 2 is panoptic 9; extractor 5 is panoptic 3.
    EXPECT_EQ(p2[0], 4.5f);  // upsampled 18 / 4
    EXPECT_EQ(p2[1], 4.5f);
    EXPECT_EQ(p2[27], 8.5f);
    EXPECT_EQ(p2[9], 4.5f);
    EXPECT_EQ(p2[10], 8.5f);
    EXPECT_EQ(p2[6], -1.0f);  // panoptic 2 never has a 2D position
    // Neck read-out at cell (4, 4): channel c times 180.
    EXPECT_FLOAT_EQ(p3[0], 0.0f);
    EXPECT_FLOAT_EQ(p3[1], 1.8f);
    EXPECT_EQ(p3[4 * 2 + 3], -1.0f);
    // Limb 5 (panoptic 11, 10, 9): 11 and 10 are unseen, 9 is seen at cell (8, 4): all three re-read there.
    for (const int id : {11, 10, 9}) EXPECT_FLOAT_EQ(p3[4 * id], 180.0f) << id;
    // Limb 3 (5, 4, 3) finds panoptic 3 at cell (4, 8), where the features are the plain ones.
    EXPECT_FLOAT_EQ(p3[4 * 5], 3 * 5 / 100.0f * 180);
}

TEST(ParsePoses, ScalesTwoDPosesAndLeavesTrackingStateAloneOutsideVideo) {
    PoseParsingState state;
    const ParsedPoses parsed = parse_poses(one_person(1.0f), 256.0 / 480, 8, 512, state);
    ASSERT_EQ(parsed.poses_2d.rows, 1);
    // 4.5 * 8 / (256 / 480) = 67.5 -> 67
    EXPECT_EQ(parsed.poses_2d.at<float>(0, 0), 67.0f);
    // The scale is 8 / (256 / 480) = 15, yet an absent position keeps its -1 and does not become
    // -15.
    EXPECT_EQ(parsed.poses_2d.at<float>(0, 6), -1.0f);
    EXPECT_TRUE(state.previous_poses_2d.empty());
    EXPECT_EQ(state.ids.last_id, -1);
    ASSERT_EQ(parsed.placed.size(), 1u);
    EXPECT_TRUE(parsed.placed[0]);
    for (int v = 0; v < 76; ++v) EXPECT_TRUE(std::isfinite(parsed.poses_3d.at<float>(0, v)));

    // The same state is used again, now as video. The first call took no id, so this person gets
    // 0.
    const ParsedPoses video = parse_poses(one_person(1.0f), 256.0 / 480, 8, 512, state, true);
    ASSERT_EQ(state.previous_poses_2d.size(), 1u);
    EXPECT_EQ(state.previous_poses_2d[0].id(), 0);
    EXPECT_EQ(video.poses_3d.rows, 1);
}

TEST(RootRelativePoses, MapsOfTheWrongShapeAreRefusedByName) {
    struct Case {
        std::function<void(PoseNetworkOutputs&)> spoil;
        std::string message;
    };
    // Each change breaks one rule. When all three maps lose their rows they still share one grid,
    // so emptiness is what gets reported, under the first name. Taking off one value leaves 57 *
    // 16 * 16 - 1 = 14591.
    const std::vector<Case> cases = {
        {[](PoseNetworkOutputs& o) { o.features = ChannelMaps(56, 16, 16); },
         "the pose network's \"features\" maps have 56 channels; 57 are needed"},
        {[](PoseNetworkOutputs& o) { o.heatmaps = ChannelMaps(20, 16, 16); },
         "the pose network's \"heatmaps\" maps have 20 channels; 19 are needed"},
        {[](PoseNetworkOutputs& o) { o.pafs = ChannelMaps(37, 16, 16); },
         "the pose network's \"pafs\" maps have 37 channels; 38 are needed"},
        {[](PoseNetworkOutputs& o) { o.heatmaps = ChannelMaps(19, 15, 16); },
         "the pose network's \"heatmaps\" maps are 15 x 16 cells, not on the features' grid of 16 x 16"},
        {[](PoseNetworkOutputs& o) { o.pafs = ChannelMaps(38, 16, 17); },
         "the pose network's \"pafs\" maps are 16 x 17 cells, not on the features' grid of 16 x 16"},
        {[](PoseNetworkOutputs& o) { o = {ChannelMaps(57, 0, 16), ChannelMaps(19, 0, 16), ChannelMaps(38, 0, 16)}; },
         "the pose network's \"features\" maps have no cells (0 x 16)"},
        {[](PoseNetworkOutputs& o) { o.features.data.pop_back(); },
         "the pose network's \"features\" maps hold 14591 values, not 57 x 16 x 16"},
    };
    for (const auto& c : cases) {
        PoseNetworkOutputs maps = one_person(1.0f);
        c.spoil(maps);
        EXPECT_EQ(vexmoro::testing::message_of<ValueError>([&] { get_root_relative_poses(maps); }), c.message);
    }
}

// The maps have the channel counts and the common grid that the shape checks ask for, so the call
// gets as far as finding no peak. Even in video mode such a frame leaves no previous poses behind.
TEST(ParsePoses, NobodyGivesEmptyResults) {
    PoseNetworkOutputs empty{ChannelMaps(57, 8, 8), ChannelMaps(19, 8, 8), ChannelMaps(38, 8, 8)};
    PoseParsingState state;
    const ParsedPoses parsed = parse_poses(empty, 0.5, 8, 512, state, true);
    EXPECT_EQ(parsed.poses_3d.rows, 0);
    EXPECT_EQ(parsed.poses_2d.rows, 0);
    EXPECT_TRUE(state.previous_poses_2d.empty());
}

}  // namespace
}  // namespace vexmoro
