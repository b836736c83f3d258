#pragma once
// dlib's frontal face detector and 68-point shape predictor behind a small interface, so that the
// rest of the program (and its tests) never compile dlib's templates themselves. This file's .cpp
// is always optimised: unoptimised, the detector takes seconds per frame.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace vexmoro {

struct FaceRect {
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
    bool operator==(const FaceRect&) const = default;
};

// The frontal face detector. `detect` gives exactly the rectangles, in exactly the order, of
// dlib's own detector run on the same image with no upsampling: it does the same arithmetic,
// only spread over a few threads (pyramid levels and sub-detectors are independent until the
// final non-maximum suppression, which runs on the merged list in dlib's order).
class FaceFinder {
public:
    // threads == 0: choose from the hardware (at most 4).
    explicit FaceFinder(unsigned threads = 0);
    ~FaceFinder();
    FaceFinder(const FaceFinder&) = delete;
    FaceFinder& operator=(const FaceFinder&) = delete;

    // `grey` is an 8-bit single-channel image.
    std::vector<FaceRect> detect(const cv::Mat& grey);
    // dlib's detector called as it is; the reference `detect` must match.
    std::vector<FaceRect> detect_plain(const cv::Mat& grey);
    unsigned threads() const { return threads_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    unsigned threads_;
};

// dlib's shape predictor loaded from a model file; `predict` places the 68 points in a face
// rectangle of an 8-bit grey image and returns them as whole pixels, row i = point i.
class ShapePredictor68 {
public:
    // Fails with dlib's error when the file cannot be read.
    explicit ShapePredictor68(const std::string& model_path);
    ~ShapePredictor68();
    ShapePredictor68(const ShapePredictor68&) = delete;
    ShapePredictor68& operator=(const ShapePredictor68&) = delete;

    std::array<std::array<long, 2>, 68> predict(const cv::Mat& grey, const FaceRect& face) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vexmoro
