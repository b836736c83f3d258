#include "common/clock.hpp"

#include <chrono>

namespace vexmoro {

namespace {
// Gestures read the clock on module worker threads, so the installed pointer is atomic.
std::atomic<const Clock*> installed_clock{nullptr};

const SteadyClock& steady_clock() {
    static const SteadyClock clock;
    return clock;
}
}  // namespace

double SteadyClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

const Clock& current_clock() {
    const Clock* clock = installed_clock.load(std::memory_order_acquire);
    return clock ? *clock : steady_clock();
}

const Clock* set_clock(const Clock* clock) {
    return installed_clock.exchange(clock, std::memory_order_acq_rel);
}

double perf_counter() { return current_clock().now(); }

}  // namespace vexmoro
