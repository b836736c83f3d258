/*
 * Resamples a stream with a windowed-sinc filter whose taps are worked out beforehand. The
 * constructor reduces the rates to lowest terms, samples the kernel into a table and derives from
 * it one set of weights per phase. process then only multiplies and adds, carrying unread input
 * and the next output's number from call to call. One object therefore serves one continuous
 * stream, with its blocks in order.
 */
#include "speech_module/resampler.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/errors.hpp"

namespace vexmoro {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kZeroCrossings = 8;   // of the sinc on each side
constexpr int kTableSteps = 256;    // kernel samples per input sample
constexpr double kPassband = 0.9;   // cut-off, as a share of the lower Nyquist frequency

}  // namespace

Resampler::Resampler(int input_rate, int output_rate)
    : input_rate_(input_rate), output_rate_(output_rate) {
    if (input_rate <= 0 || output_rate <= 0) throw ValueError("sample rates must be positive");
    // From 44100 to 16000 Hz the divisor is 100, so up_ is 160 and down_ 441. Output 1 lies at
    // 441/160: base sample 2, phase 121.
    const int common = std::gcd(input_rate, output_rate);
    up_ = output_rate / common;
    down_ = input_rate / common;
    const double step = static_cast<double>(input_rate) / output_rate;  // input samples per output sample
    // Cut-off in cycles per input sample.
    const double cutoff = 0.5 * kPassband * std::min(1.0, 1.0 / step);
    // A lower cut-off widens the kernel: from 48000 to 16000 Hz the cut-off is 0.15 and the reach
    // about 26.7 input samples each side.
    half_width_ = kZeroCrossings / (2.0 * cutoff);
    // The two extra entries let kernel read the entry after the last one within reach.
    const int entries = static_cast<int>(std::ceil(half_width_ * kTableSteps)) + 2;
    table_.resize(entries);
    for (int i = 0; i < entries; ++i) {
        const double t = static_cast<double>(i) / kTableSteps;
        // Past its reach the Hann window would rise again, so the table ends in zeros.
        if (t >= half_width_) {
            table_[i] = 0;
            continue;
        }
        const double x = 2.0 * cutoff * t;
        const double sinc = x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
        const double window = 0.5 + 0.5 * std::cos(kPi * t / half_width_);  // Hann
        // The factor 2 * cutoff brings the weights' sum close to 1, which keeps the loudness.
        table_[i] = static_cast<float>(2.0 * cutoff * sinc * window);
    }
    // The microphone's blocks arrive all the time: weighing each tap afresh from the table was most
    // of what listening to silence cost.
    phases_.resize(static_cast<std::size_t>(up_));
    for (long long r = 0; r < up_; ++r) {
        const double fraction = static_cast<double>(r) / static_cast<double>(up_);
        Phase& phase = phases_[static_cast<std::size_t>(r)];
        // Usually negative, as the filter also reads input before the base sample. With a reach of
        // 26.7, phase 0 runs from -26 to 26: 53 weights.
        phase.first = static_cast<long long>(std::ceil(fraction - half_width_));
        const auto last = static_cast<long long>(std::floor(fraction + half_width_));
        for (long long k = phase.first; k <= last; ++k) phase.weights.push_back(kernel(fraction - static_cast<double>(k)));
    }
}

// The kernel is symmetric, so only the distance counts. It interpolates linearly between table
// entries: an offset of -0.501 gives position 128.256, about a quarter of the way from entry 128
// to 129.
double Resampler::kernel(double offset) const {
    const double position = std::abs(offset) * kTableSteps;
    const auto index = static_cast<std::size_t>(position);
    if (index + 1 >= table_.size()) return 0;
    const double fraction = position - static_cast<double>(index);
    return table_[index] + fraction * (table_[index + 1] - table_[index]);
}

void Resampler::process(const int16_t* samples, std::size_t count, std::vector<int16_t>& out) {
    if (input_rate_ == output_rate_) {
        out.insert(out.end(), samples, samples + count);
        return;
    }
    history_.insert(history_.end(), samples, samples + count);
    const long long available_end = history_start_ + static_cast<long long>(history_.size());
    for (;;) {
        const Phase& phase = phase_of(next_output_);
        const long long first = base_of(next_output_) + phase.first;
        const long long last = first + static_cast<long long>(phase.weights.size()) - 1;
        // This output needs input still to come; next_output_ stays put, so the next call resumes
        // here.
        if (last >= available_end) break;
        double sum = 0;
        // Input before the start of the stream counts as silence: the first outputs skip those
        // taps.
        for (long long k = std::max(first, history_start_); k <= last; ++k) {
            sum += history_[static_cast<std::size_t>(k - history_start_)] * phase.weights[static_cast<std::size_t>(k - first)];
        }
        // The kernel's negative lobes can push loud input past the 16-bit range, where a bare cast
        // would wrap into a click.
        out.push_back(static_cast<int16_t>(std::clamp(std::lround(sum), -32768L, 32767L)));
        ++next_output_;
    }
    // Keep only what the next output still reaches.
    const long long keep_from = base_of(next_output_) + phase_of(next_output_).first;
    if (keep_from > history_start_) {
        const auto drop = static_cast<std::size_t>(std::min<long long>(keep_from - history_start_,
                                                                      static_cast<long long>(history_.size())));
        history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop));
        // Moves with the erased samples, so absolute indices still find their place in history_.
        history_start_ += static_cast<long long>(drop);
    }
}

}  // namespace vexmoro
