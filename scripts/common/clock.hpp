#pragma once
// Monotonic clock seam: readings are seconds that are only compared with each other (like a
// performance counter). Code reads perf_counter(); tests install a clock of their own.
#include <atomic>

namespace vexmoro {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic scale.
    virtual double now() const = 0;
};

// The steady (monotonic, high-resolution) system clock.
class SteadyClock : public Clock {
public:
    double now() const override;
};

// The clock in use: the one installed with set_clock, else a process-wide SteadyClock.
const Clock& current_clock();

// Installs a clock (not owned; it must outlive its use). nullptr restores the steady clock.
// Returns the clock that was installed before.
const Clock* set_clock(const Clock* clock);

// Seconds on the current clock.
double perf_counter();

// Installs a clock for the lifetime of this object and restores the previous one afterwards.
class ScopedClock {
public:
    explicit ScopedClock(const Clock& clock) : previous_(set_clock(&clock)) {}
    ~ScopedClock() { set_clock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    const Clock* previous_;
};

// A clock that moves only when told to; for tests.
class ManualClock : public Clock {
public:
    explicit ManualClock(double start = 0.0) : now_(start) {}
    double now() const override { return now_.load(); }
    void set(double seconds) { now_.store(seconds); }
    void advance(double seconds) { now_.store(now_.load() + seconds); }

private:
    std::atomic<double> now_;
};

}  // namespace vexmoro
