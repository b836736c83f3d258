#pragma once
// dlib's frontal face detector and 68-point shape predictor behind a small interface, so that the
// rest of the program (and its tests) never compile dlib's templates themselves. This file's .cpp
// is always optimised: unoptimised, the detector takes seconds per frame.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "head_module/contrast_equaliser.hpp"

namespace vexmoro {

struct FaceRect {
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
    bool operator==(const FaceRect&) const = default;
};

// Where to look again for a face seen before: a box of about `size` pixels (the side of dlib's
// square boxes) centred near `centre`, in pixels of the image searched.
struct FaceSearch {
    cv::Point2d centre;
    double size = 0;
};

// The frontal face detector. `detect` gives exactly the rectangles, in exactly the order, of
// dlib's own detector run on the same image with no upsampling: it does the same arithmetic,
// only spread over a few threads (pyramid levels and sub-detectors are independent until the
// final non-maximum suppression, which runs on the merged list in dlib's order). The threads live
// as long as the finder.
class FaceFinder {
public:
    // threads == 0: choose from the hardware (at most 4).
    explicit FaceFinder(unsigned threads = 0);
    ~FaceFinder();
    FaceFinder(const FaceFinder&) = delete;
    FaceFinder& operator=(const FaceFinder&) = delete;

    // `grey` is an 8-bit single-channel image.
    std::vector<FaceRect> detect(const cv::Mat& grey);
    // The same scan, of only the part of the image around the searched face (its levels side by side):
    // box centres within a third of its size of `centre`, on the pyramid level of its size and the
    // levels either side (more levels while the best box lies on the outermost one scanned). Its
    // boxes are merged and suppressed as `detect` does, so when the face's best box is the best of
    // the whole image, the first face is `detect`'s first face. Empty when nothing was found or the
    // best box lies so near the edge of the part searched that a better one may lie beyond it. (Scores
    // may differ from the whole scan's in the last bits, where the filters add up a part's edge
    // columns in another order; boxes are whole cells, so only a tie to those bits could matter.)
    std::vector<FaceRect> detect_near(const cv::Mat& grey, const FaceSearch& search);
    // Whether the detector still sees a face where `face` lies: the surroundings of the box, scaled so
    // that the box takes the size of the detector's smallest boxes, are scanned for a box centred
    // within a quarter of the box's size of its centre that reaches its sub-detector's threshold.
    // Far cheaper than a search in the whole image, which makes every pyramid level down to the
    // face's size first.
    bool sees_face_at(const cv::Mat& grey, const FaceRect& face);
    // dlib's detector called as it is; the reference `detect` must match.
    std::vector<FaceRect> detect_plain(const cv::Mat& grey);
    unsigned threads() const { return threads_; }
    // Width of the smallest boxes the detector finds (those of the image's own scale).
    long smallest_box() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    unsigned threads_;
    // sees_face_at's images (the surroundings halved, and scaled), kept between frames.
    cv::Mat halved_[2], part_;
};

// The 68 points of a face, row i = point i as (x, y) in whole pixels.
using FacePoints = std::array<std::array<long, 2>, 68>;

// dlib's shape predictor loaded from a model file; `predict` places the 68 points in a face
// rectangle of an 8-bit grey image and returns them as whole pixels, row i = point i. It gives
// exactly dlib's points (the same features, the same trees, the same sums in the same order), from
// the trees laid out flat: dlib keeps every leaf in a block of its own, and gathering those from
// memory, not adding them up, took most of a prediction's time.
class ShapePredictor68 {
public:
    // Fails with dlib's error when the file cannot be read.
    explicit ShapePredictor68(const std::string& model_path);
    ~ShapePredictor68();
    ShapePredictor68(const ShapePredictor68&) = delete;
    ShapePredictor68& operator=(const ShapePredictor68&) = delete;

    // Not safe to call from two threads at once (it keeps its buffers).
    FacePoints predict(const cv::Mat& grey, const FaceRect& face) const;
    // The same in the equalised image of `equaliser`, whose pixels are equalised one at a time,
    // only those the points read.
    FacePoints predict(ContrastEqualiser& equaliser, const FaceRect& face) const;
    // dlib's predictor called as it is (loaded from the file on first use); the reference `predict`
    // must match.
    FacePoints predict_plain(const cv::Mat& grey, const FaceRect& face) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
};

}  // namespace vexmoro
