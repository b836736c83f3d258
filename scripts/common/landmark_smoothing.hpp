#pragma once
// One-euro filtering of landmark coordinates over a video stream.
#include <cstdint>
#include <vector>

namespace vexmoro::landmarks {

class LowPassFilter {
public:
    double apply(double value, double alpha);
    bool has_last_raw() const { return initialized_; }
    double last_raw() const { return raw_; }

private:
    bool initialized_ = false;
    double raw_ = 0, stored_ = 0;
};

class OneEuroFilter {
public:
    OneEuroFilter(double frequency, double min_cutoff, double beta, double derivate_cutoff);
    // timestamp in microseconds; value_scale turns the value's change into the scale-free speed.
    double apply(int64_t timestamp_us, double value_scale, double value);

private:
    double alpha(double cutoff) const;
    double frequency_, min_cutoff_, beta_, derivate_cutoff_;
    LowPassFilter x_, dx_;
    int64_t last_time_ = 0;
};

struct OneEuroParams {
    double min_cutoff, beta, derivate_cutoff;
};

// Filters of x, y, z for each of a fixed number of points; reset() forgets the history.
class PointsSmoother {
public:
    explicit PointsSmoother(OneEuroParams params) : params_(params) {}
    // points: x, y, z triples, changed in place. object_scale <= 1e-6 passes values through unfiltered;
    // object_scale 0 with scaling off (scale_values false) uses value scale 1.
    void apply(int64_t timestamp_us, double object_scale, bool scale_values, std::vector<double>& xyz);
    void reset() { filters_.clear(); }

private:
    OneEuroParams params_;
    std::vector<OneEuroFilter> filters_;
};

}  // namespace vexmoro::landmarks
