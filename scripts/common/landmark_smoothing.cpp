/*
 * Smooths landmark coordinates over time with one filter per number; faster movement raises the
 * cutoff, so the result follows it more closely, while slow movement is smoothed harder.
 */
#include "common/landmark_smoothing.hpp"

#include <cmath>

namespace vexmoro::landmarks {

double LowPassFilter::apply(double value, double alpha) {
    // The first value passes unchanged, having nothing to blend with.
    const double result = initialized_ ? alpha * value + (1 - alpha) * stored_ : value;
    initialized_ = true;
    raw_ = value;
    stored_ = result;
    return result;
}

OneEuroFilter::OneEuroFilter(double frequency, double min_cutoff, double beta, double derivate_cutoff)
    : frequency_(frequency), min_cutoff_(min_cutoff), beta_(beta), derivate_cutoff_(derivate_cutoff) {}

double OneEuroFilter::alpha(double cutoff) const {
    const double te = 1.0 / frequency_;
    const double tau = 1.0 / (2 * M_PI * cutoff);
    return 1.0 / (1.0 + tau / te);
}

double OneEuroFilter::apply(int64_t timestamp_us, double value_scale, double value) {
    if (last_time_ >= timestamp_us) return value;  // out of order: pass through
    // The rate follows the real gap: 33333 us gives about 30 Hz.
    if (last_time_ != 0 && timestamp_us != 0) frequency_ = 1e6 / static_cast<double>(timestamp_us - last_time_);
    last_time_ = timestamp_us;
    // Needs the previous raw value, so it must run before x_.apply replaces it.
    const double dvalue = x_.has_last_raw() ? (value - x_.last_raw()) * value_scale * frequency_ : 0.0;
    const double edvalue = dx_.apply(dvalue, alpha(derivate_cutoff_));
    const double cutoff = min_cutoff_ + beta_ * std::abs(edvalue);
    return x_.apply(value, alpha(cutoff));
}

void PointsSmoother::apply(int64_t timestamp_us, double object_scale, bool scale_values, std::vector<double>& xyz) {
    double value_scale = 1.0;
    if (scale_values) {
        // Too small an object leaves points and filter state untouched.
        if (object_scale < 1e-6) return;
        value_scale = 1.0 / object_scale;
    }
    // A changed number of values discards all history.
    if (filters_.size() != xyz.size()) {
        filters_.clear();
        for (size_t i = 0; i < xyz.size(); ++i)
            filters_.emplace_back(30.0, params_.min_cutoff, params_.beta, params_.derivate_cutoff);
    }
    for (size_t i = 0; i < xyz.size(); ++i) xyz[i] = filters_[i].apply(timestamp_us, value_scale, xyz[i]);
}

}  // namespace vexmoro::landmarks
