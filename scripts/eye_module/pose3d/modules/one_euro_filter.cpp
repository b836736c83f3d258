/*
 * Smooths a signal one sample at a time: the speed is smoothed first, it sets the cut-off, and
 * that cut-off smooths the value. Calls must follow sample order, since each one updates the
 * stored state.
 */
#include "eye_module/pose3d/modules/one_euro_filter.hpp"

#include <cmath>
#include <numbers>

namespace vexmoro {

double get_alpha(double rate, double cutoff) {
    // At rate 15 and cutoff 1, tau is about 0.159 and te 0.067, so the factor is about 0.30.
    const double tau = 1.0 / (2.0 * std::numbers::pi * cutoff);
    const double te = 1.0 / rate;
    return 1.0 / (1.0 + tau / te);
}

double LowPassFilter::operator()(double x, double alpha) {
    if (!x_previous) {
        x_previous = x;
        return x;
    }
    const double x_filtered = alpha * x + (1.0 - alpha) * *x_previous;
    x_previous = x_filtered;
    return x_filtered;
}

OneEuroFilter::OneEuroFilter(double freq_, double mincutoff_, double beta_, double dcutoff_)
    : freq(freq_), mincutoff(mincutoff_), beta(beta_), dcutoff(dcutoff_) {}

double OneEuroFilter::operator()(double x) {
    // The first call has no earlier value: its speed is 0 and x_previous is not read.
    dx = dx ? (x - *x_previous) * freq : 0.0;
    const double dx_smoothed = filter_dx(*dx, get_alpha(freq, dcutoff));
    const double cutoff = mincutoff + beta * std::abs(dx_smoothed);
    const double x_filtered = filter_x(x, get_alpha(freq, cutoff));
    x_previous = x;
    return x_filtered;
}

}  // namespace vexmoro
