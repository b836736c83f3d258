#pragma once
// Where the head detector places a frame's 68 points. A face seen in one frame is close to where
// it was in the next, and its points tell where: so the box of a frame comes from the last frame's
// points, placed relative to them as the last box the detector found was placed relative to its
// points. The detector itself runs only on the first frame, at a fixed interval (a new face that
// it would list first is taken up then) and whenever the face was lost; such a search looks near
// the last face first, at that face's scale, and in the whole frame when it finds nothing there.
#include <optional>

#include <opencv2/core.hpp>

#include "common/frame_interval.hpp"
#include "head_module/face_finder.hpp"

namespace vexmoro {

class FaceSchedule {
public:
    // One second at 30 frames per second.
    static constexpr int kFullDetectionInterval = 30;

    // smallest_box: the width of the detector's smallest boxes. A followed box is no smaller: a face
    // smaller still gets that box from the detector, and its points follow the box.
    explicit FaceSchedule(int full_detection_interval = kFullDetectionInterval, long smallest_box = 0);

    // Starts a frame: the box that follows the last frame's points, or none when this frame is to
    // be searched (no face in the last frame, or the interval is over).
    std::optional<FaceRect> follow();
    // The frame's search, when follow() gave no box or its box held no face any more: the full
    // detection at the interval and when there was no face before, otherwise the search near the
    // last face, then the full detection if that finds nothing. The full detection's first face,
    // or none.
    std::optional<FaceRect> find(FaceFinder& finder, const cv::Mat& grey);
    // The points placed in this frame's box (followed or found).
    void placed(const FacePoints& points);
    // No face in this frame.
    void lost();

    // How many full detections and searches near the last face ran (for tests and benchmarks).
    long full_detections() const { return full_detections_; }
    long searches() const { return searches_; }

private:
    FrameInterval full_detection_;
    double smallest_half_;
    long full_detections_ = 0;
    long searches_ = 0;
    // This frame's box, and whether the detector found it (then the points anchor the next boxes).
    std::optional<FaceRect> box_;
    bool box_found_ = false;
    // The last found box relative to its points: centre offset and half side, in units of the
    // points' spread (see face_frame in the .cpp).
    cv::Point2d offset_;
    double half_side_ = 0;
    // The box of the next frame, from this frame's points.
    std::optional<FaceRect> next_;
};

}  // namespace vexmoro
