/*
 * Runs a slow estimator on a worker thread and moves its newest answer along with the face box on
 * the frames between runs. Each call of nose() counts the frame, collects a finished run, starts
 * another if one is due, and blocks only while no answer exists yet.
 */
#include "eye_module/nose_schedule.hpp"

#include <chrono>
#include <cmath>
#include <memory>

#include "common/errors.hpp"

namespace vexmoro {

NoseSchedule::NoseSchedule(Estimator estimate, int interval) : estimate_(std::move(estimate)), interval_(interval) {
    if (interval < 1) throw ValueError("the 3D nose needs an interval of at least one frame");
    interval_.make_due();
}

NoseSchedule::~NoseSchedule() {
    if (running_.valid()) running_.wait();
}

std::vector<float> NoseSchedule::nose(const cv::Mat& frame, const cv::Rect2f& face_box) {
    interval_.next_frame();
    // A wait of zero seconds only polls, so an unfinished run does not hold up the frame.
    if (running_.valid() && running_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) take();
    if (!running_.valid() && (!anchor_ || interval_.due())) start(frame, face_box);
    if (!anchor_) take();
    return follow_face(anchor_->estimate, anchor_->face_box, face_box);
}

void NoseSchedule::face_lost() { interval_.make_due(); }

void NoseSchedule::start(const cv::Mat& frame, const cv::Rect2f& face_box) {
    // The frame is shared, not copied: the eye frame made it and only reads it.
    auto run = std::make_shared<std::packaged_task<NoseEstimate()>>([this, frame] { return estimate_(frame); });
    running_ = run->get_future();
    worker_.post([run] { (*run)(); });
    // The answer belongs to this frame's box, not to the box of the later frame that collects it.
    running_box_ = face_box;
    interval_.ran();
    ++runs_;
}

void NoseSchedule::take() {
    try {
        // get() empties the future even when it throws, which lets nose() start the next run;
        // after a failure the earlier anchor stays.
        anchor_ = Anchor{running_.get(), running_box_};
    } catch (...) {
        interval_.make_due();  // the next face tries again
        throw;
    }
}

std::vector<float> follow_face(const NoseEstimate& estimate, const cv::Rect2f& from, const cv::Rect2f& to) {
    std::vector<float> nose = estimate.nose;
    if (nose.size() < 3) return nose;
    const double depth = -static_cast<double>(nose[0]);
    if (!(depth > 0) || !std::isfinite(depth) || !(estimate.fx > 0) || !(from.height > 0) || !(to.height > 0))
        return nose;
    // A depth of 60 with a box growing from 100 to 200 high becomes 30.
    const double fx = estimate.fx, moved_depth = depth * from.height / to.height;
    const cv::Point2f shift = (to.tl() + to.br() - from.tl() - from.br()) * 0.5f;
    // Where the picture shows the nose, pixels from the optical axis, moved with the box's centre.
    const double right = nose[1] * fx / depth + shift.x, up = nose[2] * fx / depth - shift.y;
    nose[0] = static_cast<float>(-moved_depth);
    nose[1] = static_cast<float>(right * moved_depth / fx);
    nose[2] = static_cast<float>(up * moved_depth / fx);
    return nose;
}

}  // namespace vexmoro
