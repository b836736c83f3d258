// The nearest-sample index against a measure of every sample: the same samples in the same order,
// ties in load order, for poses near the samples, between them and far from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "body_module/classification/pose_sample_index.hpp"

namespace vexmoro {
namespace {

using Row = PoseSampleIndex::Row;
using Neighbour = PoseSampleIndex::Neighbour;

// Samples in clumps, as poses of one kind lie near each other, a fifth of them copies of earlier
// samples (of any class), so that many distances tie.
struct Table {
    std::vector<Row> rows;
    std::vector<int> class_of;
};

Table clumped_table(std::mt19937& rng, int samples, int classes) {
    std::normal_distribution<float> spread(0, 1);
    std::uniform_real_distribution<float> anywhere(-40, 40);
    std::vector<Row> clumps(40);
    for (Row& c : clumps)
        for (int i = 0; i < kEmbeddingRows * 3; ++i) c[static_cast<std::size_t>(i)] = anywhere(rng);
    Table t;
    for (int s = 0; s < samples; ++s) {
        Row row{};
        if (s > 10 && rng() % 5 == 0) {
            row = t.rows[rng() % t.rows.size()];
        } else {
            const Row& c = clumps[rng() % clumps.size()];
            const float size = 0.5f + static_cast<float>(rng() % 8);
            for (int i = 0; i < kEmbeddingRows * 3; ++i)
                row[static_cast<std::size_t>(i)] = c[static_cast<std::size_t>(i)] + size * spread(rng);
        }
        t.rows.push_back(row);
        t.class_of.push_back(static_cast<int>(rng() % static_cast<unsigned>(classes)));
    }
    return t;
}

double distance(const Row& a, const Row& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
    return std::sqrt(sum);
}

// Every allowed sample measured and sorted, ties in load order.
std::vector<std::pair<double, int>> measured(const Table& t, const Row& live, const std::vector<char>& allowed) {
    std::vector<std::pair<double, int>> all;
    for (std::size_t s = 0; s < t.rows.size(); ++s)
        if (allowed[static_cast<std::size_t>(t.class_of[s])]) all.emplace_back(distance(t.rows[s], live), static_cast<int>(s));
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return all;
}

TEST(PoseSampleIndex, FindsTheSameNearestSamplesInTheSameOrderAsMeasuringEverySample) {
    std::mt19937 rng(11);
    const int classes = 5;
    const Table table = clumped_table(rng, 4000, classes);
    const PoseSampleIndex index(table.rows, table.class_of, {"a", "b", "c", "d", "e"});
    const std::vector<std::vector<char>> allowed_sets = {
        {1, 1, 1, 1, 1}, {1, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 0}};
    std::normal_distribution<float> nudge(0, 2);
    int compared = 0, near_ties = 0;
    for (int q = 0; q < 400; ++q) {
        // On a sample (ties among its copies), near one, or between two.
        Row live = table.rows[rng() % table.rows.size()];
        const Row& other = table.rows[rng() % table.rows.size()];
        for (int i = 0; i < kEmbeddingRows * 3; ++i) {
            float& v = live[static_cast<std::size_t>(i)];
            if (q % 3 == 1) v += nudge(rng);
            if (q % 3 == 2) v = 0.6f * v + 0.4f * other[static_cast<std::size_t>(i)];
        }
        for (const auto& allowed : allowed_sets) {
            const std::vector<std::pair<double, int>> all = measured(table, live, allowed);
            const std::vector<Neighbour> found = index.nearest(live, allowed, 10);
            ASSERT_EQ(found.size(), std::min<std::size_t>(10, all.size()));
            // Distances that differ only by the rounding of a float sum may come in either order.
            bool near_tie = false;
            for (std::size_t i = 0; i + 1 < std::min<std::size_t>(11, all.size()); ++i)
                near_tie = near_tie || (all[i].first != all[i + 1].first && all[i + 1].first - all[i].first < 1e-5 * all[i].first);
            if (near_tie) {
                ++near_ties;
                continue;
            }
            for (std::size_t i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found[i].sample, all[i].second) << "query " << q << ", neighbour " << i;
                EXPECT_NEAR(std::sqrt(found[i].squared_distance), all[i].first, 1e-3 * (1 + all[i].first));
            }
            ++compared;
        }
    }
    EXPECT_LT(near_ties, 20) << "too few queries compared";
    EXPECT_GT(compared, 1500);
}

TEST(PoseSampleIndex, FewerSamplesThanAskedForAreAllFoundAndAClassWithoutSamplesIsNone) {
    std::vector<Row> rows(3, Row{});
    rows[1][0] = 2;
    rows[2][0] = 1;
    const PoseSampleIndex index(rows, {0, 0, 2}, {"a", "b", "c"});
    const Row live{};
    std::vector<int> order;
    for (const Neighbour& n : index.nearest(live, {1, 1, 1}, 10)) order.push_back(n.sample);
    EXPECT_EQ(order, (std::vector<int>{0, 2, 1}));
    EXPECT_TRUE(index.nearest(live, {0, 1, 0}, 10).empty());
    EXPECT_TRUE(PoseSampleIndex().nearest(live, {}, 10).empty());
}

}  // namespace
}  // namespace vexmoro
