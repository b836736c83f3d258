/*
 * Turns heatmaps and part-affinity fields into a table of body poses. Both stacks are first
 * enlarged, then each heatmap channel yields keypoint candidates that are numbered through across
 * all types. group_keypoints walks the limbs in table order, scores candidate pairs against the
 * limb's field, picks pairs greedily and lets EntryBuilder join them into persons. extract_poses
 * finally looks up each person's keypoints by number, so a candidate's id must equal its row in
 * the keypoint table.
 */
#include "eye_module/pose3d/modules/legacy_pose_extractor.hpp"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace vexmoro {

// The order matters. The first limb starts the entries, and each of the next sixteen has as its
// first type one that an earlier limb has already reached, so entries can grow from it. The last
// two join types that are both reached already and are treated apart in group_keypoints.
const std::array<std::pair<int, int>, 19> BODY_PARTS_KPT_IDS = {{
    {1, 2}, {1, 5}, {2, 3}, {3, 4}, {5, 6}, {6, 7}, {1, 8}, {8, 9}, {9, 10}, {1, 11},
    {11, 12}, {12, 13}, {1, 0}, {0, 14}, {14, 16}, {0, 15}, {15, 17}, {2, 16}, {5, 17},
}};

// The x and y field planes of each limb, matched by position with the table above: limb {1, 2}
// reads planes 12 and 13. A change of order in one table needs the same change in the other.
const std::array<std::pair<int, int>, 19> BODY_PARTS_PAF_IDS = {{
    {12, 13}, {20, 21}, {14, 15}, {16, 17}, {22, 23}, {24, 25}, {0, 1}, {2, 3}, {4, 5}, {6, 7},
    {8, 9}, {10, 11}, {28, 29}, {30, 31}, {34, 35}, {32, 33}, {36, 37}, {18, 19}, {26, 27},
}};

namespace {

constexpr float kHeatmapFloor = 0.1f;
constexpr double kSuppressionDistance = 6.0;

// Cells strictly higher than their four edge neighbours (cells outside the map count as 0),
// listed by x, then by y (row-major order, stably sorted by x).
std::vector<cv::Point> heatmap_peaks(const cv::Mat& heatmap) {
    std::vector<cv::Point> peaks;
    const int rows = heatmap.rows;
    const int cols = heatmap.cols;
    auto value = [&](int y, int x) {
        return (y < 0 || y >= rows || x < 0 || x >= cols) ? 0.0f : heatmap.at<float>(y, x);
    };
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const float v = heatmap.at<float>(y, x);
            // The comparison is strict, so a plateau of equal cells yields no peak, and neither
            // does a cell set to zero by the floor.
            if (v > value(y, x - 1) && v > value(y, x + 1) && v > value(y - 1, x) && v > value(y + 1, x)) {
                peaks.emplace_back(x, y);
            }
        }
    }
    // This order decides which of two close peaks survives: the one further left, not the higher
    // one.
    std::stable_sort(peaks.begin(), peaks.end(), [](const cv::Point& a, const cv::Point& b) { return a.x < b.x; });
    return peaks;
}

// Of two peaks closer than 6 cells the earlier one survives; a flagged peak flags nothing.
KeypointCandidates suppress_neighbours(const std::vector<cv::Point>& peaks, const cv::Mat& heatmap, int first_id) {
    std::vector<unsigned char> suppressed(peaks.size(), 0);
    KeypointCandidates kept;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        if (suppressed[i]) continue;
        for (std::size_t j = i + 1; j < peaks.size(); ++j) {
            const double dx = peaks[i].x - peaks[j].x;
            const double dy = peaks[i].y - peaks[j].y;
            // For peaks at x 10, 14 and 18 in one row, 10 removes 14, and 18 stays because it is 8
            // away from 10. Peaks exactly 6 apart both stay.
            if (std::sqrt(dx * dx + dy * dy) < kSuppressionDistance) suppressed[j] = 1;
        }
        kept.push_back({peaks[i].x, peaks[i].y, heatmap.at<float>(peaks[i].y, peaks[i].x),
                        first_id + static_cast<int>(kept.size())});
    }
    return kept;
}

}  // namespace

// Finds one type's candidates and returns how many there are. The heatmap is changed in place, and
// the ids start at total_keypoint_num, so the caller must add up the returned counts.
int extract_keypoints(cv::Mat& heatmap, std::vector<KeypointCandidates>& all_keypoints, int total_keypoint_num) {
    cv::Mat low = heatmap < kHeatmapFloor;
    heatmap.setTo(0.0f, low);
    KeypointCandidates kept = suppress_neighbours(heatmap_peaks(heatmap), heatmap, total_keypoint_num);
    const int keypoint_num = static_cast<int>(kept.size());
    // An empty list is appended too, since a list's position is its keypoint type.
    all_keypoints.push_back(std::move(kept));
    return keypoint_num;
}

cv::Mat linspace2d(cv::Vec2i start, cv::Vec2i stop, int n) {
    cv::Mat points(2, n, CV_64F);
    for (int axis = 0; axis < 2; ++axis) {
        // n must be at least 2, since the step divides by n - 1. From 2 to 20 with n 10 the step
        // is 2, and both ends are among the points.
        const double step = (1.0 / (n - 1)) * (stop[axis] - start[axis]);
        for (int k = 0; k < n; ++k) points.at<double>(axis, k) = step * k + start[axis];
    }
    return points;
}

namespace {

// Here i and j are positions in the two candidate lists, which the greedy choice needs for its
// used marks; Connection below carries the global ids instead.
struct CandidateConnection {
    int i;
    int j;
    double ratio;
};

struct Connection {
    int a_id;
    int b_id;
    double ratio;
};

using PoseEntry = std::vector<double>;

// How well the field of one limb points from a to b: the mean of the passing samples, penalised
// for segments longer than half the field's height; 0 when the pair cannot connect.
double connection_ratio(const KeypointCandidate& a, const KeypointCandidate& b, const cv::Mat& field_x,
                        const cv::Mat& field_y, double min_paf_score) {
    // In the default rounding mode nearbyint takes halves to the even number: 2.5 becomes 2 and
    // 3.5 becomes 4.
    const int mx = static_cast<int>(std::nearbyint((a.x + b.x) * 0.5));
    const int my = static_cast<int>(std::nearbyint((a.y + b.y) * 0.5));
    const double vx = b.x - a.x;
    const double vy = b.y - a.y;
    const double vec_norm = std::sqrt(vx * vx + vy * vy);
    // Two candidates on the same cell have no direction, and the division below would be by zero.
    if (vec_norm == 0.0) return 0.0;
    const double ux = vx / vec_norm;
    const double uy = vy / vec_norm;
    const double midpoint_score = ux * field_x.at<float>(my, mx) + uy * field_y.at<float>(my, mx);
    // Written as a negation so that a NaN at the midpoint is rejected as well.
    if (!(midpoint_score > -100)) return 0.0;

    constexpr int point_num = 10;
    const cv::Mat samples = linspace2d({a.x, a.y}, {b.x, b.y}, point_num);
    double passed_point_score = 0.0;
    int passed_point_num = 0;
    for (int k = 0; k < point_num; ++k) {
        // Sample positions are cut to whole cells, unlike the rounded midpoint. They lie between
        // two cells of the map, so they stay inside it.
        const int px = static_cast<int>(samples.at<double>(0, k));
        const int py = static_cast<int>(samples.at<double>(1, k));
        const double score = ux * field_x.at<float>(py, px) + uy * field_y.at<float>(py, px);
        // A non-finite field value is no evidence; passed, it would give the sort an infinite ratio.
        if (score > min_paf_score && std::isfinite(score)) {
            passed_point_score += score;
            ++passed_point_num;
        }
    }
    const double success_ratio = static_cast<double>(passed_point_num) / point_num;
    double ratio = passed_point_num > 0 ? passed_point_score / passed_point_num : 0.0;
    const int height_n = field_x.rows / 2;
    // With 256 rows the limit is 128: a segment of 160 loses 0.2 (128 / 160 - 1), and one of 128
    // or less loses nothing.
    ratio += std::min(height_n / vec_norm - 1.0, 0.0);
    // Of ten samples at least nine must pass, because 8 / 10 is not above 0.8.
    return (ratio > 0.0 && success_ratio > 0.8) ? ratio : 0.0;
}

// Pairs the candidates of two types greedily, best ratio first, using each candidate at most once.
// This need not give the highest total: a strong pair can take a partner that two weaker pairs
// would have needed.
std::vector<Connection> choose_connections(const KeypointCandidates& kpts_a, const KeypointCandidates& kpts_b,
                                           const cv::Mat& field_x, const cv::Mat& field_y, double min_paf_score) {
    std::vector<CandidateConnection> candidates;
    for (int i = 0; i < static_cast<int>(kpts_a.size()); ++i) {
        for (int j = 0; j < static_cast<int>(kpts_b.size()); ++j) {
            const double ratio = connection_ratio(kpts_a[i], kpts_b[j], field_x, field_y, min_paf_score);
            if (ratio > 0.0) candidates.push_back({i, j, ratio});
        }
    }
    // The sort is stable, so pairs of equal ratio keep the order of the two lists and the result
    // is repeatable.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CandidateConnection& l, const CandidateConnection& r) { return l.ratio > r.ratio; });
    const std::size_t num_connections = std::min(kpts_a.size(), kpts_b.size());
    std::vector<int> has_kpt_a(kpts_a.size(), 0);
    std::vector<int> has_kpt_b(kpts_b.size(), 0);
    std::vector<Connection> chosen;
    for (const auto& c : candidates) {
        if (chosen.size() == num_connections) break;
        if (has_kpt_a[c.i] || has_kpt_b[c.j]) continue;
        chosen.push_back({kpts_a[c.i].id, kpts_b[c.j].id, c.ratio});
        has_kpt_a[c.i] = 1;
        has_kpt_b[c.j] = 1;
    }
    return chosen;
}

// Collects persons as rows of size_ numbers. The leading slots hold one keypoint id per type, with
// -1 for none; the last but one holds the summed score and the last the number of keypoints. It
// keeps a reference to the keypoint table, which must outlive it.
class EntryBuilder {
public:
    EntryBuilder(const cv::Mat& all_keypoints, int entry_size) : all_(all_keypoints), size_(entry_size) {}

    std::vector<PoseEntry> entries;

    // Candidates of a type whose partner type has none: each gets an entry of its own unless one
    // already holds it.
    void add_lone_candidates(const KeypointCandidates& candidates, int type) {
        for (const auto& c : candidates) {
            const bool held = std::any_of(entries.begin(), entries.end(),
                                          [&](const PoseEntry& e) { return e[type] == c.id; });
            if (held) continue;
            PoseEntry entry(size_, -1.0);
            entry[type] = c.id;
            entry[size_ - 1] = 1;
            entry[size_ - 2] = c.score;
            entries.push_back(std::move(entry));
        }
    }

    void add_pair(int type_a, int type_b, const Connection& c) {
        PoseEntry entry(size_, -1.0);
        entry[type_a] = c.a_id;
        entry[type_b] = c.b_id;
        entry[size_ - 1] = 2;
        // A new pair counts both keypoint scores and the limb's ratio. extend() adds one keypoint
        // score and one ratio per limb, so a person of three keypoints joined by two limbs sums
        // five terms.
        entry[size_ - 2] = score(c.a_id) + score(c.b_id) + c.ratio;
        entries.push_back(std::move(entry));
    }

    // Tree limbs: every entry holding the a keypoint takes the b keypoint; none: a new entry.
    void extend(int type_a, int type_b, const Connection& c) {
        int num = 0;
        for (auto& entry : entries) {
            if (entry[type_a] != c.a_id) continue;
            entry[type_b] = c.b_id;
            entry[size_ - 1] += 1;
            entry[size_ - 2] += score(c.b_id) + c.ratio;
            ++num;
        }
        if (num == 0) add_pair(type_a, type_b, c);
    }

    // Closing limbs only fill a missing end; they count nothing and create nothing.
    void fill_in(int type_a, int type_b, const Connection& c) {
        for (auto& entry : entries) {
            // Ids start at 0, so -1 cannot be a real keypoint, and an end that is already set is
            // not overwritten.
            if (entry[type_a] == c.a_id && entry[type_b] == -1) {
                entry[type_b] = c.b_id;
            } else if (entry[type_b] == c.b_id && entry[type_a] == -1) {
                entry[type_a] = c.a_id;
            }
        }
    }

    cv::Mat kept() const {
        cv::Mat out;
        for (const auto& entry : entries) {
            const double count = entry[size_ - 1];
            // Persons of fewer than three counted keypoints go, as do those with a low mean: a sum
            // of 0.6 over 4 keypoints gives 0.15 and is dropped.
            if (count < 3 || entry[size_ - 2] / count < 0.2) continue;
            out.push_back(cv::Mat(1, size_, CV_64F, const_cast<double*>(entry.data())).clone());
        }
        return out;
    }

private:
    // Uses the id as a row number, which holds because keypoint_table writes the candidates in the
    // order in which they were numbered.
    double score(int id) const { return all_.at<double>(id, 2); }

    const cv::Mat& all_;
    int size_;
};

cv::Mat keypoint_table(const std::vector<KeypointCandidates>& all_keypoints_by_type) {
    cv::Mat table;
    for (const auto& candidates : all_keypoints_by_type) {
        for (const auto& c : candidates) {
            const double row[4] = {static_cast<double>(c.x), static_cast<double>(c.y), c.score,
                                   static_cast<double>(c.id)};
            table.push_back(cv::Mat(1, 4, CV_64F, const_cast<double*>(row)).clone());
        }
    }
    return table;
}

}  // namespace

// Needs a list for each type from 0 to 17, even if empty, and min_paf_score is the value a field
// sample must exceed to count for a limb.
GroupedKeypoints group_keypoints(const std::vector<KeypointCandidates>& all_keypoints_by_type, const ChannelMaps& pafs,
                                 int pose_entry_size, double min_paf_score) {
    GroupedKeypoints result;
    result.all_keypoints = keypoint_table(all_keypoints_by_type);
    EntryBuilder builder(result.all_keypoints, pose_entry_size);
    for (std::size_t part_id = 0; part_id < BODY_PARTS_KPT_IDS.size(); ++part_id) {
        const auto [type_a, type_b] = BODY_PARTS_KPT_IDS[part_id];
        const KeypointCandidates& kpts_a = all_keypoints_by_type[type_a];
        const KeypointCandidates& kpts_b = all_keypoints_by_type[type_b];
        // Without candidates on both sides there is nothing to pair; with one side present, its
        // candidates still get entries, so that later limbs can extend them.
        if (kpts_a.empty() && kpts_b.empty()) continue;
        if (kpts_a.empty()) {
            builder.add_lone_candidates(kpts_b, type_b);
            continue;
        }
        if (kpts_b.empty()) {
            builder.add_lone_candidates(kpts_a, type_a);
            continue;
        }
        const auto [cx, cy] = BODY_PARTS_PAF_IDS[part_id];
        const std::vector<Connection> connections =
            choose_connections(kpts_a, kpts_b, pafs.plane(cx), pafs.plane(cy), min_paf_score);
        for (const auto& c : connections) {
            // At the first limb no entry exists, and each candidate is in at most one chosen pair,
            // so every pair starts its own person.
            if (part_id == 0) {
                builder.add_pair(type_a, type_b, c);
            } else if (part_id == 17 || part_id == 18) {
                builder.fill_in(type_a, type_b, c);
            } else {
                builder.extend(type_a, type_b, c);
            }
        }
    }
    result.pose_entries = builder.kept();
    return result;
}

namespace {

ChannelMaps upsample(const ChannelMaps& maps, int ratio) {
    ChannelMaps out(maps.channels, maps.rows * ratio, maps.cols * ratio);
    for (int c = 0; c < maps.channels; ++c) {
        cv::Mat target = out.plane(c);
        // The target already has the resulting size and type, so resize writes straight into the
        // planes of out instead of allocating a new image.
        cv::resize(maps.plane(c), target, cv::Size(), ratio, ratio, cv::INTER_LINEAR);
    }
    return out;
}

}  // namespace

// Gives one row per person, with coordinates in cells of the enlarged maps; a caller that wants
// cells of the network's own maps has to divide by upsample_ratio.
cv::Mat extract_poses(const ChannelMaps& heatmaps, const ChannelMaps& pafs, int upsample_ratio) {
    ChannelMaps up_heatmaps = upsample(heatmaps, upsample_ratio);
    const ChannelMaps up_pafs = upsample(pafs, upsample_ratio);
    const int num_keypoints = heatmaps.channels;

    std::vector<KeypointCandidates> all_keypoints_by_type;
    int total_keypoints_num = 0;
    for (int k = 0; k < num_keypoints; ++k) {
        cv::Mat channel = up_heatmaps.plane(k);
        // The call gets the total from before this channel as its first id, which keeps the ids
        // consecutive across types.
        total_keypoints_num += extract_keypoints(channel, all_keypoints_by_type, total_keypoints_num);
    }
    const GroupedKeypoints grouped = group_keypoints(all_keypoints_by_type, up_pafs);

    cv::Mat found_poses;
    for (int p = 0; p < grouped.pose_entries.rows; ++p) {
        // Three columns per type (x, y, score) and one for the person: with 18 types there are 55
        // columns, type 2 fills 6 to 8, and a missing keypoint stays at -1.
        cv::Mat row(1, 3 * num_keypoints + 1, CV_32F, cv::Scalar(-1.0f));
        for (int k = 0; k < num_keypoints; ++k) {
            const double id = grouped.pose_entries.at<double>(p, k);
            if (id == -1) continue;
            for (int col = 0; col < 3; ++col) {
                row.at<float>(0, 3 * k + col) =
                    static_cast<float>(grouped.all_keypoints.at<double>(static_cast<int>(id), col));
            }
        }
        // In entries of 20 slots, slot 18 is the summed score, not divided by the number of
        // keypoints.
        row.at<float>(0, 3 * num_keypoints) = static_cast<float>(grouped.pose_entries.at<double>(p, 18));
        found_poses.push_back(row);
    }
    // With nobody found the result is still a float matrix, so its type does not depend on the
    // picture.
    if (found_poses.empty()) return cv::Mat(0, 0, CV_32F);
    return found_poses;
}

}  // namespace vexmoro
