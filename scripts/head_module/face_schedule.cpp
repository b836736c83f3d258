/*
 * Carries one face box from frame to frame, so that a frame can start from a prediction instead of
 * a search. `follow` opens the frame and offers the box predicted from the previous points; `find`
 * replaces it with a detected one. `placed` then turns the frame's points into the next
 * prediction, relying on the box and flag the other two left, while `lost` drops both boxes.
 */
#include "head_module/face_schedule.hpp"

#include <algorithm>
#include <cmath>

namespace vexmoro {

namespace {

// The points that move least with the face's expression (the nose and the eyes' corners; not the
// brows, the lids, the mouth or the chin). Their centre and spread (root mean square distance from
// the centre) stand for the face's place and size.
constexpr int kSteadyPoints[] = {27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 39, 42, 45};

struct FaceFrame {
    cv::Point2d centre;
    double spread = 0;
};

FaceFrame face_frame(const FacePoints& points) {
    FaceFrame f;
    auto at = [&points](int i) { return cv::Point2d(static_cast<double>(points[i][0]), static_cast<double>(points[i][1])); };
    for (int i : kSteadyPoints) f.centre += at(i);
    f.centre /= static_cast<double>(std::size(kSteadyPoints));
    double sum = 0;
    for (int i : kSteadyPoints) {
        const cv::Point2d d = at(i) - f.centre;
        sum += d.dot(d);
    }
    f.spread = std::sqrt(sum / static_cast<double>(std::size(kSteadyPoints)));
    return f;
}

cv::Point2d centre_of(const FaceRect& box) { return {(box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0}; }

double half_side_of(const FaceRect& box) { return (box.right - box.left) / 2.0; }

}  // namespace

// Boxes include their last pixel, so a side of 80 spans right - left = 79, half of it 39.5.
FaceSchedule::FaceSchedule(int full_detection_interval, long smallest_box)
    : full_detection_(full_detection_interval), smallest_half_(std::max(0L, smallest_box - 1) / 2.0) {}

std::optional<FaceRect> FaceSchedule::follow() {
    full_detection_.next_frame();
    box_found_ = false;
    box_.reset();
    if (!next_ || full_detection_.due()) return std::nullopt;
    box_ = next_;
    return box_;
}

std::optional<FaceRect> FaceSchedule::find(FaceFinder& finder, const cv::Mat& grey) {
    box_found_ = true;
    if (box_ && !full_detection_.due()) {
        ++searches_;
        const std::vector<FaceRect> near = finder.detect_near(grey, {centre_of(*box_), 2 * half_side_of(*box_)});
        // An empty result falls through to the whole image within the same frame.
        if (!near.empty()) return box_ = near.front();
    }
    full_detection_.ran();
    ++full_detections_;
    const std::vector<FaceRect> faces = finder.detect(grey);
    if (faces.empty()) return box_ = std::nullopt;
    return box_ = faces.front();
}

void FaceSchedule::placed(const FacePoints& points) {
    next_.reset();
    if (!box_) return;
    const FaceFrame f = face_frame(points);
    // Coinciding points give no scale to divide by; `next_` stays empty, so the next `follow`
    // returns nothing.
    if (!(f.spread > 0)) return;
    // Only a detected box renews the ratios; a followed one was computed from them, and measuring
    // it again would pile up rounding. Half side 60 at spread 20 gives 3, so spread 22 predicts
    // 66.
    if (box_found_) {
        offset_ = (centre_of(*box_) - f.centre) / f.spread;
        half_side_ = half_side_of(*box_) / f.spread;
    }
    const cv::Point2d c = f.centre + offset_ * f.spread;
    const double half = std::max(half_side_ * f.spread, smallest_half_);
    next_ = FaceRect{std::lround(c.x - half), std::lround(c.y - half), std::lround(c.x + half),
                     std::lround(c.y + half)};
}

void FaceSchedule::lost() {
    box_.reset();
    next_.reset();
}

}  // namespace vexmoro
