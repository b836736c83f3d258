#include "stop_signals.hpp"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace vexmoro::stop_signals {

namespace {

// Read and written by the handler: lock-free atomics are safe there.
std::atomic<int> noted{0};
std::atomic<bool> deferring{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Ends the process as the default action of `signal` does (all three terminate it).
void die_by(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
}

extern "C" void on_stop_signal(int signal) {
    int none = 0;
    if (deferring.load() && noted.compare_exchange_strong(none, signal)) return;
    // Nothing to finish, or a second signal while finishing: end now. The signal is blocked in its
    // handler, so it lands with the default action as the handler returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The last exit step: a process stopped by a signal ends as killed by it.
extern "C" void end_by_noted_signal() {
    const int signal = noted.load();
    if (signal == 0) return;
    std::fflush(nullptr);
    die_by(signal);
}

}  // namespace

void install() {
    std::atexit(end_by_noted_signal);
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    // Other threads' waits go on; the frame loop notices the signal between frames.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int s : kStopSignals) sigaddset(&action.sa_mask, s);
    for (int s : kStopSignals) {
        // A signal ignored by whoever started the program (nohup, a background job) stays ignored.
        struct sigaction before {};
        if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

void defer(bool value) { deferring = value; }

int pending() { return noted.load(); }

}  // namespace vexmoro::stop_signals
