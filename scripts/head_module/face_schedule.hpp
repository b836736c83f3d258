#pragma once
// Which face the head detector uses in a frame. A full detection on every frame costs most of a
// core; a face seen in one frame is close to where it was in the next. So the full detection runs
// on the first frame, whenever the face was lost and at a fixed interval (a new face that would be
// listed first is then found within that interval); in between the face is searched for only near
// the box of the previous frame, at that box's scale. That search finds the box the full detection
// finds whenever the face is the best in the image (FaceFinder::detect_near); when it cannot tell,
// the full detection runs instead.
#include <optional>

#include <opencv2/core.hpp>

#include "head_module/face_finder.hpp"

namespace vexmoro {

class FaceSchedule {
public:
    // One second at 30 frames per second.
    static constexpr int kFullDetectionInterval = 30;

    explicit FaceSchedule(int full_detection_interval = kFullDetectionInterval);

    // The face of this frame (the full detection's first face), or none. The next frame searches
    // near it.
    std::optional<FaceRect> find(FaceFinder& finder, const cv::Mat& grey);

    // How many full detections ran (for tests and benchmarks).
    long full_detections() const { return full_detections_; }

private:
    std::optional<FaceRect> full(FaceFinder& finder, const cv::Mat& grey);
    std::optional<FaceRect> remember(std::optional<FaceRect> face);

    int interval_;
    int frames_since_full_ = 0;
    long full_detections_ = 0;
    std::optional<FaceSearch> search_;
};

}  // namespace vexmoro
