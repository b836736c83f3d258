#pragma once
// OpenCV's contrast-limited adaptive histogram equalisation (CLAHE) of an 8-bit grey image, pixel by
// pixel. The equaliser maps a pixel through the mappings of the four tiles nearest to it, blended by
// its place between their centres, and each tile's mapping comes from that tile's clipped
// histogram alone. So a few pixels can be had without equalising the whole image: the face's 68
// points read a few thousand of a frame's three hundred thousand. The values are exactly those of
// cv::CLAHE (the same histograms, clipping, sums, blend and rounding).
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace vexmoro {

class ContrastEqualiser {
public:
    ContrastEqualiser(double clip_limit, cv::Size tiles);

    // Starts on an image (viewed, not copied: it must stay unchanged while pixels are read). False,
    // and no pixel can be read, when the grid does not divide its sides (cv::CLAHE pads such an
    // image first).
    bool reset(const cv::Mat& grey);
    // The equalised value of the pixel at (x, y), which must lie in the image.
    uint8_t at(int x, int y);
    // Size of the image started on (empty when it was refused).
    cv::Size size() const { return grey_.size(); }

    // The whole image equalised, by cv::CLAHE.
    void apply(const cv::Mat& grey, cv::Mat& out) const;

private:
    // The mapping of tile (tx, ty), made on first use.
    const uint8_t* mapping(int tx, int ty);

    double clip_limit_;
    cv::Size tiles_;
    cv::Ptr<cv::CLAHE> whole_;
    cv::Mat grey_;
    cv::Size tile_;
    int clip_ = 0;
    float scale_ = 0;
    std::vector<uint8_t> mappings_;  // 256 entries per tile, row-major over the grid
    std::vector<char> made_;
};

}  // namespace vexmoro
