#include "head_module/contrast_equaliser.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace vexmoro {

namespace {
constexpr int kLevels = 256;
}

ContrastEqualiser::ContrastEqualiser(double clip_limit, cv::Size tiles)
    : clip_limit_(clip_limit), tiles_(tiles), whole_(cv::createCLAHE(clip_limit, tiles)) {}

bool ContrastEqualiser::reset(const cv::Mat& grey) {
    CV_Assert(grey.type() == CV_8UC1);
    grey_ = cv::Mat();
    if (grey.empty() || grey.cols % tiles_.width != 0 || grey.rows % tiles_.height != 0) return false;
    grey_ = grey;
    tile_ = cv::Size(grey.cols / tiles_.width, grey.rows / tiles_.height);
    const int area = tile_.area();
    // As cv::CLAHE computes them: the clip limit in pixels per grey level (at least 1), and the
    // scale from a cumulative count to a grey level.
    clip_ = clip_limit_ > 0 ? std::max(static_cast<int>(clip_limit_ * area / kLevels), 1) : 0;
    scale_ = static_cast<float>(kLevels - 1) / static_cast<float>(area);
    mappings_.resize(static_cast<std::size_t>(tiles_.area()) * kLevels);
    made_.assign(static_cast<std::size_t>(tiles_.area()), 0);
    return true;
}

const uint8_t* ContrastEqualiser::mapping(int tx, int ty) {
    const std::size_t k =
        static_cast<std::size_t>(ty) * static_cast<std::size_t>(tiles_.width) + static_cast<std::size_t>(tx);
    uint8_t* lut = &mappings_[k * kLevels];
    if (made_[k]) return lut;
    made_[k] = 1;
    // Four counts side by side, so that neighbouring pixels of one grey level do not wait on each
    // other's increment.
    std::array<std::array<int, kLevels>, 4> counts{};
    for (int y = 0; y < tile_.height; ++y) {
        const uint8_t* row = grey_.ptr<uint8_t>(ty * tile_.height + y) + tx * tile_.width;
        int x = 0;
        for (; x + 4 <= tile_.width; x += 4) {
            ++counts[0][row[x]];
            ++counts[1][row[x + 1]];
            ++counts[2][row[x + 2]];
            ++counts[3][row[x + 3]];
        }
        for (; x < tile_.width; ++x) ++counts[0][row[x]];
    }
    std::array<int, kLevels> hist;
    for (int i = 0; i < kLevels; ++i) hist[i] = counts[0][i] + counts[1][i] + counts[2][i] + counts[3][i];
    if (clip_ > 0) {
        // What lies above the limit is spread evenly over all levels; what does not divide evenly
        // goes one each to levels a fixed step apart, from the first.
        int clipped = 0;
        for (int& h : hist) {
            if (h > clip_) {
                clipped += h - clip_;
                h = clip_;
            }
        }
        const int batch = clipped / kLevels;
        int residual = clipped - batch * kLevels;
        for (int& h : hist) h += batch;
        if (residual != 0) {
            const int step = std::max(kLevels / residual, 1);
            for (int i = 0; i < kLevels && residual > 0; i += step, --residual) ++hist[i];
        }
    }
    int sum = 0;
    for (int i = 0; i < kLevels; ++i) {
        sum += hist[i];
        lut[i] = cv::saturate_cast<uint8_t>(static_cast<float>(sum) * scale_);
    }
    return lut;
}

uint8_t ContrastEqualiser::at(int x, int y) {
    // The blend between the centres of the nearest tiles; beyond the outer centres the outer tile
    // alone counts.
    const float inv_w = 1.0f / static_cast<float>(tile_.width), inv_h = 1.0f / static_cast<float>(tile_.height);
    const float txf = static_cast<float>(x) * inv_w - 0.5f, tyf = static_cast<float>(y) * inv_h - 0.5f;
    const int tx1 = cvFloor(txf), ty1 = cvFloor(tyf);
    const float xa = txf - static_cast<float>(tx1), xa1 = 1.0f - xa;
    const float ya = tyf - static_cast<float>(ty1), ya1 = 1.0f - ya;
    const int x1 = std::max(tx1, 0), x2 = std::min(tx1 + 1, tiles_.width - 1);
    const int y1 = std::max(ty1, 0), y2 = std::min(ty1 + 1, tiles_.height - 1);
    const int v = grey_.ptr<uint8_t>(y)[x];
    const float res = (mapping(x1, y1)[v] * xa1 + mapping(x2, y1)[v] * xa) * ya1 +
                      (mapping(x1, y2)[v] * xa1 + mapping(x2, y2)[v] * xa) * ya;
    return cv::saturate_cast<uint8_t>(res);
}

void ContrastEqualiser::apply(const cv::Mat& grey, cv::Mat& out) const { whole_->apply(grey, out); }

}  // namespace vexmoro
