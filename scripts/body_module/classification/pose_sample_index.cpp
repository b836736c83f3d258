#include "body_module/classification/pose_sample_index.hpp"

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

namespace vexmoro {

namespace {

// Members of a cell measured one by one at or below this many.
constexpr int kLeafSize = 16;
// Members of a cell whose spread decides the axis it is cut across, at most.
constexpr int kSpreadMembers = 1024;

// The squared distance of two rows, summed in eight lanes; every sample's distance is summed
// this one way, so equal rows tie exactly and the order of ties is the load order.
template <std::size_t N>
inline float squared(const std::array<float, N>& a, const std::array<float, N>& b) {
    static_assert(N % 8 == 0);
    float lanes[8] = {};
    for (std::size_t i = 0; i < N; i += 8)
        for (std::size_t j = 0; j < 8; ++j) {
            const float d = a[i + j] - b[i + j];
            lanes[j] += d * d;
        }
    return ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
}

// `work(i)` for every i below `count`, in stripes across the threads; each i is independent.
template <typename Work>
void in_stripes(std::size_t count, const Work& work) {
    constexpr std::size_t kAStripe = 4096;
    const int stripes = static_cast<int>((count + kAStripe - 1) / kAStripe);
    cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
        for (std::size_t i = static_cast<std::size_t>(range.start) * kAStripe,
                         end = std::min(count, static_cast<std::size_t>(range.end) * kAStripe);
             i < end; ++i)
            work(i);
    });
}

bool before(const PoseSampleIndex::Neighbour& a, const PoseSampleIndex::Neighbour& b) {
    return a.squared_distance < b.squared_distance ||
           (a.squared_distance == b.squared_distance && a.sample < b.sample);
}

}  // namespace

struct PoseSampleIndex::Search {
    const Row& live;
    Placed placed;
    Leading leading;
    const std::vector<char>& allowed;
    int count;
    std::vector<Neighbour> best;  // nearest first, at most `count`
    // A cell whose nearest point on the principal axes lies farther than this (squared) holds no
    // member that could join. The margins lie far above the rounding of the axes' floats and of a
    // float sum of 64 squares, so a member that rounding might bring level is measured.
    double farthest = INFINITY;
    std::array<double, kAxes> offset{};  // from the live pose to the cell, along each axis

    void offer(Neighbour n) {
        if (static_cast<int>(best.size()) == count && !before(n, best.back())) return;
        best.insert(std::upper_bound(best.begin(), best.end(), n, before), n);
        if (static_cast<int>(best.size()) > count) best.pop_back();
        if (static_cast<int>(best.size()) == count) {
            const double reach = std::sqrt(static_cast<double>(best.back().squared_distance)) * (1 + 1e-4) + 1e-3;
            farthest = reach * reach;
        }
    }
};

PoseSampleIndex::PoseSampleIndex(const std::vector<Row>& rows, std::vector<int> class_of,
                                 std::vector<std::string> classes)
    : _class_of(std::move(class_of)), _classes(std::move(classes)) {
    if (rows.empty()) return;
    // The principal axes: the eigenvectors of the covariance of (at most a few thousand of) the
    // rows, the largest eigenvalue first. Any axes would find the same samples; these cut best.
    const std::size_t step = rows.size() / 4096 + 1;
    cv::Mat spread(static_cast<int>((rows.size() + step - 1) / step), kStride, CV_64F);
    for (std::size_t s = 0; s < rows.size(); s += step)
        for (int i = 0; i < kStride; ++i) spread.at<double>(static_cast<int>(s / step), i) = rows[s][static_cast<std::size_t>(i)];
    cv::Mat covariance, mean, values, vectors;
    cv::calcCovarMatrix(spread, covariance, mean, cv::COVAR_NORMAL | cv::COVAR_ROWS, CV_64F);
    cv::eigen(covariance, values, vectors);
    for (int i = 0; i < kStride; ++i) _mean[static_cast<std::size_t>(i)] = mean.at<double>(0, i);
    _axes.resize(kAxes);
    for (int a = 0; a < kAxes; ++a)
        for (int i = 0; i < kStride; ++i) _axes[static_cast<std::size_t>(a)][static_cast<std::size_t>(i)] = vectors.at<double>(a, i);

    std::vector<Placed> placed(rows.size());
    in_stripes(rows.size(), [&](std::size_t s) { placed[s] = _placed(rows[s]); });
    _sample_of.resize(rows.size());
    for (std::size_t s = 0; s < rows.size(); ++s) _sample_of[s] = static_cast<int>(s);
    _build(placed, 0, static_cast<int>(rows.size()));
    _rows.resize(rows.size());
    _leading.resize(rows.size());
    _class_of_row.resize(rows.size());
    in_stripes(rows.size(), [&](std::size_t r) {
        const auto sample = static_cast<std::size_t>(_sample_of[r]);
        _rows[r] = rows[sample];
        _leading[r] = _leading_of(placed[sample]);
        _class_of_row[r] = _class_of[sample];
    });
}

PoseSampleIndex::Placed PoseSampleIndex::_placed(const Row& row) const {
    std::array<double, kStride> centred;
    for (std::size_t i = 0; i < centred.size(); ++i) centred[i] = row[i] - _mean[i];
    Placed out;
    for (std::size_t a = 0; a < out.size(); ++a) {
        double p = 0;
        for (std::size_t i = 0; i < centred.size(); ++i) p += centred[i] * _axes[a][i];
        out[a] = static_cast<float>(p);
    }
    return out;
}

PoseSampleIndex::Leading PoseSampleIndex::_leading_of(const Placed& placed) {
    Leading out;
    std::copy(placed.begin(), placed.begin() + kLeading, out.begin());
    return out;
}

int PoseSampleIndex::_build(const std::vector<Placed>& placed, int begin, int end) {
    const int id = static_cast<int>(_cells.size());
    _cells.push_back({});
    const auto at = [&](int member, std::size_t axis) {
        return placed[static_cast<std::size_t>(_sample_of[static_cast<std::size_t>(member)])][axis];
    };
    // Cut across the axis along which the members spread widest, at the middle member. The spread
    // of a large cell is judged from an even share of its members: any axis cuts it correctly.
    int axis = -1;
    float widest = 0;
    const int stride = (end - begin) / kSpreadMembers + 1;
    if (end - begin > kLeafSize)
        for (std::size_t a = 0; a < kAxes; ++a) {
            float lo = INFINITY, hi = -INFINITY;
            for (int m = begin; m < end; m += stride) {
                lo = std::min(lo, at(m, a));
                hi = std::max(hi, at(m, a));
            }
            if (hi - lo > widest) {
                widest = hi - lo;
                axis = static_cast<int>(a);
            }
        }
    if (axis < 0) {
        _cells[static_cast<std::size_t>(id)].begin = begin;
        _cells[static_cast<std::size_t>(id)].end = end;
        return id;
    }
    const int middle = begin + (end - begin) / 2;
    const auto a = static_cast<std::size_t>(axis);
    std::nth_element(_sample_of.begin() + begin, _sample_of.begin() + middle, _sample_of.begin() + end,
                     [&](int x, int y) {
                         const float px = placed[static_cast<std::size_t>(x)][a], py = placed[static_cast<std::size_t>(y)][a];
                         return px < py || (px == py && x < y);
                     });
    const float cut = at(middle, a);
    const int low = _build(placed, begin, middle);
    const int high = _build(placed, middle, end);
    Cell& cell = _cells[static_cast<std::size_t>(id)];
    cell.axis = axis;
    cell.cut = cut;
    cell.low = low;
    cell.high = high;
    return id;
}

void PoseSampleIndex::_visit(Search& search, int id, double gap) const {
    const Cell& cell = _cells[static_cast<std::size_t>(id)];
    if (cell.axis < 0) {
        for (int r = cell.begin; r < cell.end; ++r) {
            const auto row = static_cast<std::size_t>(r);
            if (!search.allowed[static_cast<std::size_t>(_class_of_row[row])]) continue;
            // Its distance on these axes is no more than its whole distance.
            if (squared(_leading[row], search.leading) > search.farthest) continue;
            search.offer({squared(_rows[row], search.live), _sample_of[row]});
        }
        return;
    }
    // The near side first; the far side then lies at least as far as the cut.
    const auto a = static_cast<std::size_t>(cell.axis);
    const double beyond = static_cast<double>(search.placed[a]) - cell.cut;
    _visit(search, beyond < 0 ? cell.low : cell.high, gap);
    const double before_cut = search.offset[a];
    const double far_gap = gap - before_cut * before_cut + beyond * beyond;
    if (far_gap > search.farthest) return;
    search.offset[a] = beyond;
    _visit(search, beyond < 0 ? cell.high : cell.low, far_gap);
    search.offset[a] = before_cut;
}

std::vector<PoseSampleIndex::Neighbour> PoseSampleIndex::nearest(const Row& live, const std::vector<char>& allowed,
                                                                 int count) const {
    if (_cells.empty()) return {};
    const Placed placed = _placed(live);
    Search search{live, placed, _leading_of(placed), allowed, count, {}};
    search.best.reserve(static_cast<std::size_t>(count) + 1);
    _visit(search, 0, 0.0);
    return search.best;
}

}  // namespace vexmoro
