#include "tools/display_elements/overlay_stamp.hpp"

#include <algorithm>
#include <map>

#include <opencv2/imgproc.hpp>

namespace vexmoro {

namespace {
constexpr int kValues = 256;
}  // namespace

void OverlayStamp::reset() {
    ready_ = false;
    next_value_ = -1;
    size_ = {};
    box_ = {};
    learnt_.clear();
    table_of_.clear();
    tables_.clear();
}

// Every pixel the drawing touches changes on black or on white: a blend of black changes white,
// one of white changes black, whatever its weight.
void OverlayStamp::find_box(const Draw& draw) {
    canvas_.create(size_, CV_8UC3);
    cv::Mat touched = cv::Mat::zeros(size_, CV_8UC1);
    for (int value : {0, kValues - 1}) {
        canvas_.setTo(cv::Scalar::all(value));
        draw(canvas_);
        cv::Mat channels[3];
        cv::split(canvas_ != cv::Scalar::all(value), channels);
        touched |= channels[0] | channels[1] | channels[2];
    }
    box_ = cv::boundingRect(touched);
    learnt_.assign(static_cast<size_t>(box_.area()) * kValues, 0);
    next_value_ = 0;
}

bool OverlayStamp::learn(cv::Size size, const Draw& draw, int values) {
    if (size != size_) {
        reset();
        size_ = size;
    }
    if (ready_) return true;
    if (next_value_ < 0) find_box(draw);
    cv::Mat box = canvas_(box_);
    for (int n = 0; n < values && next_value_ < kValues; ++n, ++next_value_) {
        // Pixels outside the box never change, so only the box is set back.
        box.setTo(cv::Scalar::all(next_value_));
        draw(canvas_);
        size_t i = 0;
        for (int y = 0; y < box.rows; ++y) {
            const uint8_t* p = box.ptr<uint8_t>(y);
            for (int x = 0; x < box.cols; ++x, ++i) learnt_[i * kValues + next_value_] = p[x * 3];
        }
    }
    if (next_value_ == kValues) finish();
    return ready_;
}

// Many pixels share a map (those covered whole, for one); each distinct map is kept once.
void OverlayStamp::finish() {
    std::map<std::array<uint8_t, kValues>, uint16_t> index;
    tables_.assign(1, {});
    const size_t pixels = static_cast<size_t>(box_.area());
    table_of_.assign(pixels, 0);
    std::array<uint8_t, kValues> map;
    for (size_t i = 0; i < pixels; ++i) {
        std::copy_n(learnt_.begin() + static_cast<std::ptrdiff_t>(i * kValues), kValues, map.begin());
        bool identity = true;
        for (int v = 0; v < kValues && identity; ++v) identity = map[v] == v;
        if (identity) continue;
        auto [it, added] = index.try_emplace(map, static_cast<uint16_t>(tables_.size()));
        if (added) {
            if (tables_.size() > UINT16_MAX) {  // never so with text: the caller keeps drawing
                next_value_ = kValues + 1;
                return;
            }
            tables_.push_back(map);
        }
        table_of_[i] = it->second;
    }
    learnt_.clear();
    learnt_.shrink_to_fit();
    canvas_.release();
    ready_ = true;
}

void OverlayStamp::apply(cv::Mat& image) const {
    if (!ready_ || image.size() != size_ || image.type() != CV_8UC3) return;
    size_t i = 0;
    for (int y = box_.y; y < box_.y + box_.height; ++y) {
        uint8_t* p = image.ptr<uint8_t>(y) + box_.x * 3;
        for (int x = 0; x < box_.width; ++x, ++i, p += 3) {
            if (const uint16_t t = table_of_[i]) {
                const auto& map = tables_[t];
                p[0] = map[p[0]];
                p[1] = map[p[1]];
                p[2] = map[p[2]];
            }
        }
    }
}

}  // namespace vexmoro
