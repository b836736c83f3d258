/*
 * Runs dlib's frontal face detector in separate steps, so that a caller can scan only part of a
 * pyramid level. PyramidLevels shrinks the image on demand, extract_features() computes the
 * features of an area, and filter_features() turns them into scored boxes in base image pixels.
 * merge() ranks the candidates of all detectors and levels, and suppress() drops the overlapping
 * ones. For each image, reset() comes first, then make_up_to(), and only then level().
 */
#include "head_module/face_detection.hpp"

#include <algorithm>
#include <cmath>

#include <dlib/opencv.h>

namespace vexmoro::face_detection {

FaceModel::FaceModel() : detector(dlib::get_frontal_face_detector()) {
    const Scanner& scanner = detector.get_scanner();
    for (unsigned long i = 0; i < detector.num_detectors(); ++i) {
        const auto& w = detector.get_w(i);
        filterbanks.push_back(scanner.build_fhog_filterbank(w));
        // The weight vector holds the threshold right after the filter weights, at the index equal
        // to their number.
        thresholds.push_back(w(scanner.get_num_dimensions()));
    }
    cell = static_cast<long>(scanner.get_cell_size());
    window_rows = static_cast<long>(scanner.get_fhog_window_height());
    window_cols = static_cast<long>(scanner.get_fhog_window_width());
    padding = static_cast<long>(scanner.get_padding());
}

namespace {

// The box of a filter response at feature cell (col, row) of the whole level, in image pixels.
dlib::rectangle box_at(const FaceModel& model, long col, long row, unsigned long level) {
    // The padding is taken off both sides, so the box is smaller than the filter window. It is
    // first mapped to pixels of the level, then scaled up to the base image.
    static const Pyramid pyramid;
    const auto& fe = model.detector.get_scanner().get_feature_extractor();
    const dlib::rectangle box =
        fe.feats_to_image(dlib::centered_rect(dlib::point(col, row), model.window_cols - 2 * model.padding,
                                              model.window_rows - 2 * model.padding),
                          model.cell, model.window_rows, model.window_cols);
    return pyramid.rect_up(box, level);
}

}  // namespace

// Measured at an arbitrary cell, since the size follows from the window and the level rather than
// the position.
long FaceModel::box_size(unsigned long level) const { return box_at(*this, 20, 20, level).width(); }

unsigned long PyramidLevels::count(const FaceModel& model, long rows, long cols) {
    const Scanner& scanner = model.detector.get_scanner();
    const Pyramid pyramid;
    unsigned long levels = 0;
    dlib::rectangle rect(0, 0, cols - 1, rows - 1);
    // The test comes after the count, so even a tiny image has one level; a further one counts
    // only if the shrunken rectangle still meets the minimum sides.
    do {
        rect = pyramid.rect_down(rect);
        ++levels;
    } while (rect.width() >= scanner.get_min_pyramid_layer_width() &&
             rect.height() >= scanner.get_min_pyramid_layer_height() && levels < scanner.get_max_pyramid_levels());
    return levels;
}

// Level 0 is the image itself, so five levels need four arrays. The list only grows, which lets
// later images reuse the arrays; made_ = 0 marks their contents as stale. The base is shared, not
// copied, so its pixels must stay unchanged while levels are made or read.
void PyramidLevels::reset(const cv::Mat& grey, unsigned long levels) {
    base_ = grey;
    if (images_.size() + 1 < levels) images_.resize(levels - 1);
    made_ = 0;
}

void PyramidLevels::make_up_to(unsigned long level) {
    const Pyramid pyramid;
    // Each level is shrunk from the one before it, so they are made in order, and those already
    // made for this image are skipped.
    for (unsigned long l = made_ + 1; l <= level; ++l) {
        if (l == 1)
            pyramid(dlib::cv_image<unsigned char>(base_), images_.at(0));
        else
            pyramid(images_.at(l - 2), images_.at(l - 1));
        made_ = l;
    }
}

// Gives a view of the stored level, not a copy, which make_up_to() overwrites for the next image.
// The level must have been made first: nothing here checks that. The cast only satisfies toMat(),
// so callers should not write through the view.
cv::Mat PyramidLevels::level(unsigned long level) const {
    if (level == 0) return base_;
    return dlib::toMat(const_cast<dlib::array2d<unsigned char>&>(images_.at(level - 1)));
}

// The area is in pixels of this level, and the resulting cells count from its corner;
// filter_features() needs the same area to place them again.
void extract_features(const FaceModel& model, const cv::Mat& level, const cv::Rect& area, Features& out) {
    const auto& fe = model.detector.get_scanner().get_feature_extractor();
    fe(dlib::cv_image<unsigned char>(level(area)), out, model.cell, model.window_rows, model.window_cols);
}

namespace {

// The features of the cells that filters centred in `cells` read: the filter window around them.
cv::Rect block_for(const FaceModel& model, const Features& features, const cv::Rect& cells) {
    const cv::Rect all(0, 0, static_cast<int>(features[0].nc()), static_cast<int>(features[0].nr()));
    // An even window reaches one cell further before its centre than after it. A window 10 wide
    // takes 5 before and 4 after, so cells 20 to 22 need features 15 to 26. The result is clipped
    // to the cells that exist.
    const int before_x = static_cast<int>(model.window_cols / 2), after_x = static_cast<int>((model.window_cols - 1) / 2);
    const int before_y = static_cast<int>(model.window_rows / 2), after_y = static_cast<int>((model.window_rows - 1) / 2);
    return cv::Rect(cells.x - before_x, cells.y - before_y, cells.width + before_x + after_x,
                    cells.height + before_y + after_y) &
           all;
}

void copy_block(const Features& features, const cv::Rect& block, Features& out) {
    out.resize(features.size());
    for (unsigned long p = 0; p < features.size(); ++p) {
        out[p].set_size(block.height, block.width);
        for (int r = 0; r < block.height; ++r)
            std::copy_n(&features[p][block.y + r][block.x], block.width, &out[p][r][0]);
    }
}

}  // namespace

// Appends to `out` without clearing it. Empty `cells` means the whole area is scanned, while
// wanted cells whose window misses the features give nothing.
void filter_features(const FaceModel& model, const Features& features, std::size_t d, unsigned long level,
                     const cv::Rect& area, const cv::Rect& cells, Candidates& out) {
    if (features.size() == 0) return;
    // Only the filter window around the wanted cells is filtered: the filters' cost grows with the
    // cells filtered, not with the ones wanted.
    cv::Rect block(0, 0, static_cast<int>(features[0].nc()), static_cast<int>(features[0].nr()));
    Features part;
    if (!cells.empty()) {
        block = block_for(model, features, cells);
        if (block.empty()) return;
        copy_block(features, block, part);
    }
    dlib::array2d<float> saliency;
    // Only the returned rectangle holds valid responses, so the loops stay inside it.
    const dlib::rectangle scanned =
        dlib::impl::apply_filters_to_fhog(model.filterbanks[d], cells.empty() ? features : part, saliency);
    // Feature cells of the part lie this many cells from those of the whole level.
    const long dx = area.x / model.cell + block.x, dy = area.y / model.cell + block.y;
    for (long r = scanned.top(); r <= scanned.bottom(); ++r) {
        for (long c = scanned.left(); c <= scanned.right(); ++c) {
            if (saliency[r][c] >= model.thresholds[d]) out.push_back({saliency[r][c], box_at(model, c + dx, r + dy, level)});
        }
    }
}

// Rounds the wanted centres outwards and adds a cell on every side, so that rounding to cells
// loses none: cells 10 to 14 become 9 to 15. The result may reach outside the features;
// block_for() clips it.
cv::Rect cells_for(const FaceModel& model, const cv::Rect2d& centres, const cv::Rect& area) {
    const auto& fe = model.detector.get_scanner().get_feature_extractor();
    const dlib::rectangle image(static_cast<long>(std::floor(centres.x)) - area.x,
                                static_cast<long>(std::floor(centres.y)) - area.y,
                                static_cast<long>(std::ceil(centres.x + centres.width)) - area.x,
                                static_cast<long>(std::ceil(centres.y + centres.height)) - area.y);
    const dlib::rectangle cells = fe.image_to_feats(image, model.cell, model.window_rows, model.window_cols);
    return cv::Rect(static_cast<int>(cells.left() - 1), static_cast<int>(cells.top() - 1),
                    static_cast<int>(cells.width() + 2), static_cast<int>(cells.height() + 2));
}

// `found` must hold one list per detector and level, with all levels of a detector side by side:
// with 5 levels, detector 2 at level 3 is entry 13.
std::vector<dlib::rect_detection> merge(const FaceModel& model, const std::vector<Candidates>& found,
                                        unsigned long levels) {
    std::vector<dlib::rect_detection> merged;
    const std::size_t detectors = model.detectors();
    for (std::size_t d = 0; d < detectors; ++d) {
        std::vector<std::pair<double, dlib::rectangle>> dets;
        for (unsigned long l = 0; l < levels; ++l)
            for (const Candidate& c : found[d * levels + l]) dets.emplace_back(c.score, c.box);
        // Sorting through reverse iterators puts the highest score first.
        std::sort(dets.rbegin(), dets.rend(), dlib::impl::compare_pair_rect);
        for (const auto& [score, box] : dets) {
            dlib::rect_detection det;
            // Detectors have different thresholds, so the margin above its own threshold is what
            // makes their scores comparable.
            det.detection_confidence = score - model.thresholds[d];
            det.weight_index = d;
            det.rect = box;
            merged.push_back(det);
        }
    }
    // A single detector's list is already in order.
    if (detectors > 1) std::sort(merged.rbegin(), merged.rend());
    return merged;
}

// Relies on the strongest detection coming first, as merge() leaves them. Only kept boxes suppress
// others: if A overlaps B and B overlaps C, but A does not overlap C, then A and C both stay.
std::vector<dlib::rectangle> suppress(const FaceModel& model, const std::vector<dlib::rect_detection>& merged) {
    const auto& overlaps = model.detector.get_overlap_tester();
    std::vector<dlib::rectangle> kept;
    for (const auto& det : merged) {
        const bool covered =
            std::any_of(kept.begin(), kept.end(), [&](const dlib::rectangle& k) { return overlaps(k, det.rect); });
        if (!covered) kept.push_back(det.rect);
    }
    return kept;
}

}  // namespace vexmoro::face_detection
