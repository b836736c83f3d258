// Peaks, limbs and pose rows from hand-made heatmaps and part-affinity fields.
#include <gtest/gtest.h>

#include <vector>

#include "eye_module/pose3d/modules/legacy_pose_extractor.hpp"

namespace vexmoro {
namespace {

struct Peak {
    int x, y;
    float value;
};

cv::Mat heatmap_with(int rows, int cols, const std::vector<Peak>& cells) {
    cv::Mat m(rows, cols, CV_32F, cv::Scalar(0.0f));
    for (const auto& c : cells) m.at<float>(c.y, c.x) = c.value;
    return m;
}

std::vector<std::vector<int>> positions(const KeypointCandidates& list) {
    std::vector<std::vector<int>> out;
    for (const auto& k : list) out.push_back({k.x, k.y, k.id});
    return out;
}

TEST(ExtractKeypoints, PeaksAndSuppressionTable) {
    struct Case {
        const char* name;
        std::vector<Peak> cells;
        std::vector<std::vector<int>> expected;  // x, y, id (first id 0)
    };
    const std::vector<Case> cases = {
        {"all below the floor", {{3, 3, 0.09f}, {8, 8, 0.05f}}, {}},
        {"a value of exactly 0.1 is a peak", {{3, 3, 0.1f}}, {{3, 3, 0}}},
        {"equal edge neighbours are no peaks", {{3, 3, 0.5f}, {4, 3, 0.5f}}, {}},
        {"a corner cell is a peak", {{0, 0, 0.7f}}, {{0, 0, 0}}},
        {"the later of two diagonal peaks is suppressed", {{3, 3, 0.5f}, {4, 4, 0.9f}}, {{3, 3, 0}}},
        {"6 cells apart both survive", {{2, 5, 0.5f}, {8, 5, 0.5f}}, {{2, 5, 0}, {8, 5, 1}}},
        {"sqrt(34) apart only the first survives", {{0, 0, 0.5f}, {5, 3, 0.9f}}, {{0, 0, 0}}},
        {"the weaker but earlier peak survives", {{10, 2, 0.2f}, {12, 2, 0.9f}}, {{10, 2, 0}}},
        {"a chain keeps its ends", {{0, 9, 0.5f}, {4, 9, 0.5f}, {8, 9, 0.5f}}, {{0, 9, 0}, {8, 9, 1}}},
        {"same x: the smaller y comes first", {{5, 9, 0.9f}, {5, 4, 0.3f}}, {{5, 4, 0}}},
    };
    for (const auto& c : cases) {
        cv::Mat heatmap = heatmap_with(12, 16, c.cells);
        std::vector<KeypointCandidates> all;
        const int kept = extract_keypoints(heatmap, all, 0);
        ASSERT_EQ(all.size(), 1u) << c.name;
        EXPECT_EQ(positions(all[0]), c.expected) << c.name;
        EXPECT_EQ(kept, static_cast<int>(c.expected.size())) << c.name;
    }
}

TEST(ExtractKeypoints, IdsContinueFromTheGivenCountAndTheMapIsFloored) {
    cv::Mat heatmap = heatmap_with(12, 30, {{0, 0, 0.3f}, {10, 0, 0.4f}, {20, 0, 0.5f}, {25, 8, 0.05f}});
    std::vector<KeypointCandidates> all(2);
    EXPECT_EQ(extract_keypoints(heatmap, all, 7), 3);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(positions(all[2]), (std::vector<std::vector<int>>{{0, 0, 7}, {10, 0, 8}, {20, 0, 9}}));
    EXPECT_FLOAT_EQ(all[2][1].score, 0.4f);
    EXPECT_EQ(heatmap.at<float>(8, 25), 0.0f);
}

TEST(Linspace2d, SamplesTruncateToTheseColumns) {
    struct Case {
        int from, to;
        std::vector<int> columns;
    };
    for (const auto& c : std::vector<Case>{{0, 7, {0, 0, 1, 2, 3, 3, 4, 5, 6, 6}},
                                           {10, 17, {10, 10, 11, 12, 13, 13, 14, 15, 16, 17}},
                                           {0, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}}) {
        const cv::Mat points = linspace2d({c.from, 3}, {c.to, 3});
        std::vector<int> columns;
        for (int k = 0; k < points.cols; ++k) columns.push_back(static_cast<int>(points.at<double>(0, k)));
        EXPECT_EQ(columns, c.columns) << c.from << " to " << c.to;
        EXPECT_EQ(points.at<double>(1, 9), 3.0);
    }
}

// Part-affinity fields of 38 channels, zero except the given limb's, which holds (fx, fy) everywhere.
ChannelMaps fields(int rows, int cols, const std::vector<std::pair<int, cv::Vec2f>>& limbs) {
    ChannelMaps pafs(38, rows, cols);
    for (const auto& [limb, v] : limbs) {
        pafs.plane(BODY_PARTS_PAF_IDS[limb].first).setTo(v[0]);
        pafs.plane(BODY_PARTS_PAF_IDS[limb].second).setTo(v[1]);
    }
    return pafs;
}

std::vector<KeypointCandidates> candidates(const std::vector<std::vector<KeypointCandidate>>& by_type) {
    std::vector<KeypointCandidates> out(18);
    for (std::size_t t = 0; t < by_type.size(); ++t) out[t] = by_type[t];
    return out;
}

TEST(GroupKeypoints, NoKeypointsGiveEmptyResults) {
    const GroupedKeypoints g = group_keypoints(candidates({}), fields(32, 32, {}));
    EXPECT_EQ(g.pose_entries.rows, 0);
    EXPECT_EQ(g.all_keypoints.rows, 0);
}

TEST(GroupKeypoints, OnePersonAlongTwoLimbs) {
    // Neck (type 1) at (10, 10); type 2 to its right, type 5 below it; both fields point that way.
    auto by_type = candidates({{}, {{10, 10, 0.9f, 0}}, {{18, 10, 0.8f, 1}}, {}, {}, {{10, 18, 0.7f, 2}}});
    const GroupedKeypoints g = group_keypoints(by_type, fields(64, 64, {{0, {1.0f, 0.0f}}, {1, {0.0f, 1.0f}}}));
    ASSERT_EQ(g.pose_entries.rows, 1);
    const cv::Mat e = g.pose_entries.row(0);
    EXPECT_EQ(e.at<double>(1), 0);
    EXPECT_EQ(e.at<double>(2), 1);
    EXPECT_EQ(e.at<double>(5), 2);
    EXPECT_EQ(e.at<double>(19), 3);
    // Scores 0.9 + 0.8 + 0.7 and a ratio of 1 per limb (every sample scores 1).
    EXPECT_NEAR(e.at<double>(18), 0.9 + 0.8 + 0.7 + 2.0, 1e-6);
    EXPECT_EQ(e.at<double>(0), -1);
}

TEST(GroupKeypoints, SampleCountsAndScoresAtTheGate) {
    // Limb 0 from (0, 5) to (9, 5) samples columns 0..9 of row 5; fail the first samples.
    struct Case {
        int failing_samples;
        float sample_score;
        double min_paf_score;
        bool connected;
    };
    for (const auto& c : std::vector<Case>{
             {2, 1.0f, 0.05, false}, {1, 1.0f, 0.05, true}, {0, 0.25f, 0.25, false}, {0, 0.25f, 0.24, true}}) {
        ChannelMaps pafs = fields(64, 64, {{0, {c.sample_score, 0.0f}}, {1, {0.0f, 1.0f}}});
        for (int x = 0; x < c.failing_samples; ++x) pafs.at(BODY_PARTS_PAF_IDS[0].first, 5, x) = 0.0f;
        // A third keypoint keeps the entry above the final filter's count of 3.
        auto by_type = candidates({{}, {{0, 5, 1.0f, 0}}, {{9, 5, 1.0f, 1}}, {}, {}, {{0, 30, 1.0f, 2}}});
        const GroupedKeypoints g = group_keypoints(by_type, pafs, 20, c.min_paf_score);
        bool joined = false;
        for (int r = 0; r < g.pose_entries.rows; ++r) joined |= g.pose_entries.at<double>(r, 2) == 1;
        EXPECT_EQ(joined, c.connected) << c.failing_samples << " failing, score " << c.sample_score;
    }
}

TEST(GroupKeypoints, LongLimbsArePenalisedByTheFieldHeight) {
    // Field 128 rows high: a limb 128 cells long loses 0.5 of its ratio of 1.
    ChannelMaps pafs = fields(128, 160, {{0, {1.0f, 0.0f}}, {1, {0.0f, 1.0f}}});
    auto by_type = candidates({{}, {{0, 0, 1.0f, 0}}, {{128, 0, 1.0f, 1}}, {}, {}, {{0, 10, 1.0f, 2}}});
    const GroupedKeypoints g = group_keypoints(by_type, pafs);
    ASSERT_EQ(g.pose_entries.rows, 1);
    EXPECT_NEAR(g.pose_entries.at<double>(0, 18), 3.0 + 0.5 + 1.0, 1e-9);
}

TEST(GroupKeypoints, TheFinalFilterKeepsCountAndMeanScore) {
    // A chain neck-2-3-4 along the x axis (limbs 0, 2, 3) with fields of 0.125: the entry's count is
    // the chain's length and its score the keypoint scores plus 0.125 per limb.
    struct Case {
        int length;
        float keypoint_score;
        bool kept;
    };
    for (const auto& c : std::vector<Case>{{2, 10.0f, false}, {3, 0.25f, true}, {4, 0.125f, true}, {4, 0.0f, false}}) {
        std::vector<std::vector<KeypointCandidate>> by_type(18);
        const int types[4] = {1, 2, 3, 4};
        for (int i = 0; i < c.length; ++i) by_type[types[i]] = {{8 * i, 5, c.keypoint_score, i}};
        const GroupedKeypoints g =
            group_keypoints(candidates(by_type), fields(64, 64, {{0, {0.125f, 0.0f}}, {2, {0.125f, 0.0f}}, {3, {0.125f, 0.0f}}}));
        EXPECT_EQ(g.pose_entries.rows, c.kept ? 1 : 0) << c.length << " keypoints of " << c.keypoint_score;
    }
}

TEST(GroupKeypoints, EqualRatiosGoToTheFirstCreatedPair) {
    // Two neck candidates, one type-2 candidate, uniform field: both pairs score alike.
    auto by_type = candidates(
        {{}, {{0, 10, 1.0f, 0}, {0, 20, 1.0f, 1}}, {{8, 15, 1.0f, 2}}, {}, {}, {{0, 40, 1.0f, 3}}});
    ChannelMaps pafs(38, 64, 64);
    pafs.plane(BODY_PARTS_PAF_IDS[0].first).setTo(1.0f);
    pafs.plane(BODY_PARTS_PAF_IDS[1].second).setTo(1.0f);
    const GroupedKeypoints g = group_keypoints(by_type, pafs);
    ASSERT_GE(g.pose_entries.rows, 1);
    EXPECT_EQ(g.pose_entries.at<double>(0, 1), 0);
    EXPECT_EQ(g.pose_entries.at<double>(0, 2), 2);
}

TEST(ExtractPoses, NoPeaksGiveAZeroByZeroMatrix) {
    const ChannelMaps heatmaps(18, 8, 8, 0.05f);
    const ChannelMaps pafs(38, 8, 8);
    const cv::Mat found = extract_poses(heatmaps, pafs, 4);
    EXPECT_EQ(found.rows, 0);
    EXPECT_EQ(found.cols, 0);
    EXPECT_EQ(found.type(), CV_32F);
}

TEST(ExtractPoses, APersonComesOutAsOneRowAndTheMapsStayUnchanged) {
    // Neck at cell (4, 4), type 2 at (8, 4), type 5 at (4, 8) of a 16 x 16 network grid; a
    // lopsided blob so that the upsampled maximum falls on one cell.
    ChannelMaps heatmaps(18, 16, 16);
    auto blob = [&](int type, int x, int y) {
        heatmaps.at(type, y, x) = 1.0f;
        heatmaps.at(type, y, x + 1) = 0.6f;
        heatmaps.at(type, y, x - 1) = 0.5f;
        heatmaps.at(type, y + 1, x) = 0.6f;
        heatmaps.at(type, y - 1, x) = 0.5f;
    };
    blob(1, 4, 4);
    blob(2, 8, 4);
    blob(5, 4, 8);
    blob(0, 4, 1);  // nose above the neck, with a weak field: it stays alone and is dropped
    const ChannelMaps pafs = fields(16, 16, {{0, {1.0f, 0.0f}}, {1, {0.0f, 1.0f}}});
    const ChannelMaps heatmaps_before = heatmaps;
    const cv::Mat found = extract_poses(heatmaps, pafs, 4);
    ASSERT_EQ(found.rows, 1);
    ASSERT_EQ(found.cols, 55);
    EXPECT_EQ(heatmaps.data, heatmaps_before.data);
    // The blob's maximum lies at (4 * cell + 2) on the upsampled grid.
    EXPECT_EQ(found.at<float>(0, 3), 18.0f);
    EXPECT_EQ(found.at<float>(0, 4), 18.0f);
    EXPECT_EQ(found.at<float>(0, 6), 34.0f);
    EXPECT_EQ(found.at<float>(0, 15), 18.0f);
    EXPECT_EQ(found.at<float>(0, 16), 34.0f);
    EXPECT_EQ(found.at<float>(0, 9), -1.0f);   // type 3 missing
    EXPECT_EQ(found.at<float>(0, 0), -1.0f);   // the nose was never joined
    EXPECT_GT(found.at<float>(0, 54), 0.0f);
}

}  // namespace
}  // namespace vexmoro
