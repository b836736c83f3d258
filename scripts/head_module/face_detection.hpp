#pragma once
// dlib's frontal face detection taken apart into its phases, so that they can run on several threads
// and on part of an image: the pyramid levels, scanning a level (features, then each sub-detector's
// filter), merging the candidates in dlib's order, and suppressing overlapping boxes. Internal to
// the face finder (it brings in dlib's templates); its .cpp is always optimised.
#include <cstddef>
#include <vector>

#include <dlib/image_processing/frontal_face_detector.h>
#include <opencv2/core.hpp>

namespace vexmoro::face_detection {

using Detector = dlib::frontal_face_detector;
using Scanner = Detector::image_scanner_type;
using Pyramid = Scanner::pyramid_type;
using Filterbank = Scanner::fhog_filterbank;
using Features = dlib::array<dlib::array2d<float>>;

// A box whose filter response reached its sub-detector's threshold; box in the image's pixels.
struct Candidate {
    double score = 0;
    dlib::rectangle box;
};
using Candidates = std::vector<Candidate>;

// The trained detector and what every scan reads of it, made once.
struct FaceModel {
    FaceModel();
    std::size_t detectors() const { return filterbanks.size(); }
    // Side of the boxes found on pyramid level `level`, in image pixels (the boxes are square).
    long box_size(unsigned long level) const;

    Detector detector;
    std::vector<Filterbank> filterbanks;  // one per sub-detector
    std::vector<double> thresholds;
    long cell = 0;                        // pixels per feature cell
    long window_rows = 0, window_cols = 0;  // the filter window, in pixels
    long padding = 0;                     // cells of the window around the box
};

// Phase 1: the image pyramid exactly as dlib's scanner builds it. Level 0 is the image itself; each
// further level is made from the one before.
class PyramidLevels {
public:
    // How many levels dlib scans in an image of this size.
    static unsigned long count(const FaceModel& model, long rows, long cols);
    // Starts on a new image of `levels` levels (viewed, not copied: it must outlive the levels' use).
    void reset(const cv::Mat& grey, unsigned long levels);
    // Makes the levels up to `level` that are not made yet. Levels made before stay where they are,
    // so other threads may read them meanwhile.
    void make_up_to(unsigned long level);
    // A view of a made level.
    cv::Mat level(unsigned long level) const;

private:
    cv::Mat base_;
    std::vector<dlib::array2d<unsigned char>> images_;  // images_[l - 1] is level l; kept between images
    unsigned long made_ = 0;                            // the highest level made
};

// Phase 2's work. A level's features, of the part `area` of the level image (the whole level, or a
// part whose left and top lie on the cell grid: then features away from the part's edges are those
// of the whole level).
void extract_features(const FaceModel& model, const cv::Mat& level, const cv::Rect& area, Features& out);
// The candidates of sub-detector `d` in features of `area` on pyramid level `level`, at the feature
// cells `cells` (indexes of `features`; empty: all), which are all that are filtered.
void filter_features(const FaceModel& model, const Features& features, std::size_t d, unsigned long level,
                     const cv::Rect& area, const cv::Rect& cells, Candidates& out);
// The feature cells (indexes of the features of `area`) where boxes centred in `centres` (level
// pixels) may be found, with a cell to spare on each side.
cv::Rect cells_for(const FaceModel& model, const cv::Rect2d& centres, const cv::Rect& area);

// Phase 3: dlib's order. Each sub-detector's candidates of all levels, in level order, sorted by
// score; then every sub-detector's together, by score above its threshold. `found[d * levels + l]`
// holds sub-detector d's candidates of level l.
std::vector<dlib::rect_detection> merge(const FaceModel& model, const std::vector<Candidates>& found,
                                        unsigned long levels);

// Phase 4: non-maximum suppression: a box overlapping one kept before it is dropped.
std::vector<dlib::rectangle> suppress(const FaceModel& model, const std::vector<dlib::rect_detection>& merged);

}  // namespace vexmoro::face_detection
