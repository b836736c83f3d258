#pragma once
// Converts a stream of 16-bit samples from one rate to another, block by block, with a windowed-sinc
// low-pass filter (the microphone runs at the device's rate; pocketsphinx's model wants 16 kHz).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexmoro {

class Resampler {
public:
    Resampler(int input_rate, int output_rate);

    // Appends to `out` every output sample that the input seen so far determines. The filter looks
    // a few samples ahead, so the last ones of a block come out with the next block.
    void process(const int16_t* samples, std::size_t count, std::vector<int16_t>& out);

    int input_rate() const { return input_rate_; }
    int output_rate() const { return output_rate_; }

private:
    double kernel(double offset) const;
    // The filter's taps for one output sample, by where it falls between input samples.
    struct Phase {
        long long first;  // the first input sample it reads, from the input sample at or before it
        std::vector<double> weights;
    };
    // The input sample at or before output sample `n`, and its phase.
    long long base_of(long long n) const { return n * down_ / up_; }
    const Phase& phase_of(long long n) const { return phases_[static_cast<std::size_t>(n * down_ % up_)]; }

    int input_rate_;
    int output_rate_;
    // Output sample n lies at input position n * down_ / up_ (the rates' ratio in lowest terms), so
    // the taps repeat every up_ outputs: they are worked out once, for each of those phases.
    long long up_, down_;
    double half_width_;   // kernel reach, in input samples
    std::vector<float> table_;  // the kernel, sampled kTableSteps times per input sample
    std::vector<Phase> phases_;
    std::vector<float> history_;
    long long history_start_ = 0;  // absolute index of history_[0]
    long long next_output_ = 0;
};

}  // namespace vexmoro
