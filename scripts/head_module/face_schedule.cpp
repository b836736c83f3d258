#include "head_module/face_schedule.hpp"

#include <algorithm>
#include <utility>

namespace vexmoro {

FaceSchedule::FaceSchedule(int full_detection_interval) : interval_(std::max(1, full_detection_interval)) {}

std::optional<FaceRect> FaceSchedule::find(FaceFinder& finder, const cv::Mat& grey) {
    const std::optional<FaceSearch> search = std::exchange(search_, std::nullopt);
    if (!search || frames_since_full_ + 1 >= interval_) return full(finder, grey);
    ++frames_since_full_;
    const std::vector<FaceRect> faces = finder.detect_near(grey, *search);
    if (faces.empty()) return full(finder, grey);
    return remember(faces.front());
}

std::optional<FaceRect> FaceSchedule::full(FaceFinder& finder, const cv::Mat& grey) {
    frames_since_full_ = 0;
    ++full_detections_;
    const std::vector<FaceRect> faces = finder.detect(grey);
    if (faces.empty()) return std::nullopt;
    return remember(faces.front());
}

// The search is centred on the box itself, not on the 68 points placed in it: dlib's boxes lie on
// the feature cells of their pyramid level and stand off the points' own bounding box by up to a
// quarter of the face's size, so a box follows the last box more closely than the points.
std::optional<FaceRect> FaceSchedule::remember(std::optional<FaceRect> face) {
    if (face) {
        const cv::Point2d centre((face->left + face->right) / 2.0, (face->top + face->bottom) / 2.0);
        search_ = FaceSearch{centre, static_cast<double>(face->right - face->left)};
    }
    return face;
}

}  // namespace vexmoro
