#pragma once
// The one-euro filter at a fixed sampling rate: a low-pass filter whose cut-off rises with the
// smoothed speed of the signal, so slow movement is smoothed and fast movement follows quickly.
#include <optional>

namespace vexmoro {

// The smoothing factor of a first-order low-pass filter at `rate` samples per second.
double get_alpha(double rate = 30, double cutoff = 1);

class LowPassFilter {
public:
    // The first value passes unchanged; later ones are mixed with the last result.
    double operator()(double x, double alpha = 0.5);

private:
    std::optional<double> x_previous;
};

class OneEuroFilter {
public:
    explicit OneEuroFilter(double freq = 15, double mincutoff = 1, double beta = 1, double dcutoff = 1);

    double operator()(double x);

private:
    double freq;
    double mincutoff;
    double beta;
    double dcutoff;
    LowPassFilter filter_x;
    LowPassFilter filter_dx;
    std::optional<double> x_previous;
    std::optional<double> dx;
};

}  // namespace vexmoro
