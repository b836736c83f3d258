#include "eye_module/nose_schedule.hpp"

#include <chrono>
#include <cmath>

#include "common/errors.hpp"

namespace vexmoro {

NoseSchedule::NoseSchedule(Estimator estimate, int interval) : estimate_(std::move(estimate)), interval_(interval) {
    if (interval < 1) throw ValueError("the 3D nose needs an interval of at least one frame");
}

NoseSchedule::~NoseSchedule() {
    if (running_.valid()) running_.wait();
}

std::vector<float> NoseSchedule::nose(const cv::Mat& frame, const cv::Point2f& face_centre) {
    ++since_start_;
    if (running_.valid() && running_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) take();
    if (!running_.valid() && (due_ || !anchor_ || since_start_ >= interval_)) start(frame, face_centre);
    if (!anchor_) take();
    return follow_face(anchor_->estimate, anchor_->face_centre, face_centre);
}

void NoseSchedule::face_lost() { due_ = true; }

void NoseSchedule::start(const cv::Mat& frame, const cv::Point2f& face_centre) {
    // The frame is shared, not copied: the eye frame made it and only reads it.
    running_ = std::async(std::launch::async, [this, frame] { return estimate_(frame); });
    running_centre_ = face_centre;
    since_start_ = 0;
    due_ = false;
    ++runs_;
}

void NoseSchedule::take() {
    try {
        anchor_ = Anchor{running_.get(), running_centre_};
    } catch (...) {
        due_ = true;  // the next face tries again
        throw;
    }
}

std::vector<float> follow_face(const NoseEstimate& estimate, const cv::Point2f& from, const cv::Point2f& to) {
    std::vector<float> nose = estimate.nose;
    if (nose.size() < 3) return nose;
    const double depth = -static_cast<double>(nose[0]);
    if (!(depth > 0) || !std::isfinite(depth) || !(estimate.fx > 0)) return nose;
    // Pixels across the picture at that depth: depth / fx centimetres each.
    const double cm_per_pixel = depth / estimate.fx;
    nose[1] = static_cast<float>(nose[1] + (to.x - from.x) * cm_per_pixel);
    nose[2] = static_cast<float>(nose[2] - (to.y - from.y) * cm_per_pixel);
    return nose;
}

}  // namespace vexmoro
