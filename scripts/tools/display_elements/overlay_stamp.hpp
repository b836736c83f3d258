#pragma once
// What a fixed drawing (text edged in black and white, say) does to each pixel of any frame,
// learnt over a few frames and then applied for a table lookup a pixel. Anti-aliased text blends
// its colour into the frame, so its pixels depend on the picture below and cannot be drawn once
// and copied; but a drawing in grey colours maps each channel value of a pixel to a new value by
// one function per pixel, whatever the picture, and that function is the same for every channel.
// Learning draws the drawing on frames of one grey value each, all 256 of them; the result of
// `apply` equals drawing anew to the bit.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>

namespace vexmoro {

class OverlayStamp {
public:
    // Draws the overlay on an 8-bit, 3-channel frame; in grey colours only (each channel alike) and
    // depending on nothing but the frame's size.
    using Draw = std::function<void(cv::Mat&)>;

    // Forgets what was learnt (the drawing or the frame size changed).
    void reset();
    // Learns up to `values` more of the 256 grey values of `draw` on frames of `size`; true once
    // all are known.
    bool learn(cv::Size size, const Draw& draw, int values);
    bool ready() const { return ready_; }
    // The overlay on `image` (of the size learnt); only once ready.
    void apply(cv::Mat& image) const;

private:
    void find_box(const Draw& draw);
    void finish();

    cv::Size size_;
    bool ready_ = false;
    int next_value_ = -1;  // -1: the box is not found yet
    cv::Rect box_;
    cv::Mat canvas_;
    std::vector<uint8_t> learnt_;                 // box pixel x 256 values, while learning
    std::vector<uint16_t> table_of_;             // box pixel -> table (0: pixel left alone)
    std::vector<std::array<uint8_t, 256>> tables_;  // distinct value maps; [0] unused
};

}  // namespace vexmoro
