#include "eye_module/face_follow.hpp"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace vexmoro {

namespace {

// The flow runs on the frame at half size (a quarter of the work; the face has corners enough there),
// with a window and pyramid that follow up to about 100 pixels of the frame a frame.
constexpr float kShrink = 2;
const cv::Size kWindow(15, 15);
constexpr int kLevels = 3;
// Corners picked in a box; below kReseed followed ones, the box is seeded anew.
constexpr int kCorners = 60, kReseed = 25;
// A follow needs this many corners that agree, and most of those that came through the check.
constexpr std::size_t kAgreeing = 10;
constexpr double kAgreeingShare = 0.6;
// A corner followed there and back must come home within this many pixels; agreeing corners lie
// within kFit pixels of the common move and scale.
constexpr double kHome = 1.0, kFit = 1.5;
// A face's picture does not grow or shrink by more than this from one frame to the next.
constexpr double kMaxScaleStep = 1.2;
// Where the detection lands on a followed box that is still the same face.
constexpr double kSameFace = 0.5;

double overlap(const cv::Rect2f& a, const cv::Rect2f& b) {
    const double common = (a & b).area(), all = a.area() + b.area() - common;
    return all > 0 ? common / all : 0;
}

cv::Rect2f shrunk(const cv::Rect2f& box, float by) { return {box.x / by, box.y / by, box.width / by, box.height / by}; }

// The move and scale (by the heights) that takes box `from` to box `to`.
cv::Matx23d step(const cv::Rect2f& from, const cv::Rect2f& to) {
    const double scale = double(to.height) / from.height;
    const double fx = from.x + from.width / 2.0, fy = from.y + from.height / 2.0;
    const double tx = to.x + to.width / 2.0, ty = to.y + to.height / 2.0;
    return {scale, 0, tx - scale * fx, 0, scale, ty - scale * fy};
}

}  // namespace

cv::Rect2f moved_box(const cv::Rect2f& box, const cv::Matx23d& m) {
    const double scale = std::hypot(m(0, 0), m(1, 0));
    const cv::Point2d centre(box.x + box.width / 2.0, box.y + box.height / 2.0);
    const cv::Point2d moved(m(0, 0) * centre.x + m(0, 1) * centre.y + m(0, 2),
                            m(1, 0) * centre.x + m(1, 1) * centre.y + m(1, 2));
    const double width = box.width * scale, height = box.height * scale;
    return cv::Rect2f(static_cast<float>(moved.x - width / 2), static_cast<float>(moved.y - height / 2),
                      static_cast<float>(width), static_cast<float>(height));
}

FaceFollow::FaceFollow(int interval) : interval_(interval) {}

std::optional<cv::Rect2f> FaceFollow::follow(const cv::Mat& frame) {
    interval_.next_frame();
    pyramid_.clear();
    followed_.reset();
    // Any other frame is the detector's to refuse.
    if (frame.empty() || (frame.channels() != 1 && frame.channels() != 3)) {
        grey_.release();
        return std::nullopt;
    }
    if (frame.channels() == 1)
        grey_full_ = frame;
    else
        cv::cvtColor(frame, grey_full_, cv::COLOR_BGR2GRAY);
    cv::resize(grey_full_, grey_, cv::Size(), 1 / kShrink, 1 / kShrink, cv::INTER_AREA);
    // A frame of another size (another camera) is searched afresh.
    if (!box_ || corners_.empty() || grey_.size() != last_size_) return std::nullopt;
    build_pyramid();
    const std::optional<cv::Matx23d> m = motion();
    if (!m) return std::nullopt;
    // The move in pixels of the frame.
    cv::Matx23d in_frame = *m;
    in_frame(0, 2) *= kShrink;
    in_frame(1, 2) *= kShrink;
    followed_ = moved_box(*box_, in_frame);
    motion_ = in_frame;
    // A due detection still carries the picture box over when the face could be followed.
    if (interval_.due()) return std::nullopt;
    box_ = followed_;
    picture_ = moved_box(*picture_, motion_);
    keep_frame();
    if (corners_.size() < kReseed) seed(*box_);
    return box_;
}

void FaceFollow::detected(const std::optional<cv::Rect2f>& box) {
    ++detections_;
    interval_.ran();
    corners_.clear();
    if (!box || !(box->width > 0) || !(box->height > 0)) {
        box_.reset();
        picture_.reset();
        return;
    }
    if (!box_ || !picture_) {
        picture_ = *box;
    } else if (followed_ && overlap(*followed_, *box) >= kSameFace) {
        picture_ = moved_box(*picture_, motion_);
    } else {
        // Not followed onto this frame: the picture box takes the step the detector's box took, as
        // it stood to that box in the last frame.
        picture_ = moved_box(*picture_, step(*box_, *box));
    }
    box_ = *box;
    if (grey_.empty()) return;
    if (pyramid_.empty()) build_pyramid();
    keep_frame();
    seed(*box_);
}

void FaceFollow::keep_frame() {
    last_pyramid_ = pyramid_;
    last_size_ = grey_.size();
}

void FaceFollow::build_pyramid() {
    // Built apart from the grey frame, whose buffer the next frame reuses.
    cv::buildOpticalFlowPyramid(grey_, pyramid_, kWindow, kLevels, true, cv::BORDER_REFLECT_101, cv::BORDER_CONSTANT,
                                false);
}

std::optional<cv::Matx23d> FaceFollow::motion() {
    std::vector<cv::Point2f> ahead, back;
    std::vector<uchar> found, returned;
    std::vector<float> error;
    cv::calcOpticalFlowPyrLK(last_pyramid_, pyramid_, corners_, ahead, found, error, kWindow, kLevels);
    cv::calcOpticalFlowPyrLK(pyramid_, last_pyramid_, ahead, back, returned, error, kWindow, kLevels);
    std::vector<cv::Point2f> from, to;
    for (std::size_t i = 0; i < corners_.size(); ++i) {
        const cv::Point2f home = back[i] - corners_[i];
        if (found[i] && returned[i] && home.dot(home) <= kHome * kHome) {
            from.push_back(corners_[i]);
            to.push_back(ahead[i]);
        }
    }
    if (from.size() < kAgreeing) return std::nullopt;
    std::vector<uchar> agree;
    const cv::Mat fit = cv::estimateAffinePartial2D(from, to, agree, cv::RANSAC, kFit);
    if (fit.empty()) return std::nullopt;
    std::vector<cv::Point2f> kept;
    for (std::size_t i = 0; i < to.size(); ++i)
        if (agree[i]) kept.push_back(to[i]);
    const cv::Matx23d m(fit);
    const double scale = std::hypot(m(0, 0), m(1, 0));
    if (kept.size() < std::max<double>(kAgreeing, kAgreeingShare * double(from.size())) ||
        !(scale < kMaxScaleStep && scale > 1 / kMaxScaleStep))
        return std::nullopt;
    corners_ = std::move(kept);
    return m;
}

void FaceFollow::seed(const cv::Rect2f& box) {
    // The middle of the box: the detector's box is widened beyond the face, and background corners
    // would not move with it.
    const cv::Rect2f small = shrunk(box, kShrink);
    const cv::Rect2f middle(small.x + small.width * 0.2f, small.y + small.height * 0.15f, small.width * 0.6f,
                            small.height * 0.7f);
    const cv::Rect area = cv::Rect(middle) & cv::Rect(0, 0, grey_.cols, grey_.rows);
    corners_.clear();
    if (area.width < 8 || area.height < 8) return;
    cv::goodFeaturesToTrack(grey_(area), corners_, kCorners, 0.01, std::max(3.0, area.width / 16.0));
    for (cv::Point2f& c : corners_) c += cv::Point2f(area.tl());
}

}  // namespace vexmoro
