#include "stop_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/platform.hpp"

namespace vexmoro::stop_signals {

namespace {

// Read and written by the handler: lock-free atomics are safe there.
std::atomic<int> noted{0};
std::atomic<bool> deferring{false};
// The write end of the pipe that wakes the release thread; -1 while there is none.
std::atomic<int> wake_release{-1};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void (*release_step)() = nullptr;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Ends the process as the default action of `signal` does (all four terminate it).
void die_by(int signal) {
    // SIGQUIT's default action also writes a core file: after a stop that let go of everything, a
    // core says nothing and only takes room.
    if (signal == SIGQUIT) {
        const struct rlimit none {};
        setrlimit(RLIMIT_CORE, &none);
    }
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
}

extern "C" void on_stop_signal(int signal) {
    if (deferring.load()) {
        int none = 0;
        if (noted.compare_exchange_strong(none, signal)) return;
        // A second signal while finishing: the release thread lets go of what is held, then ends
        // the process (write is safe in a handler).
        const int wake = wake_release.load();
        if (wake >= 0 && ::write(wake, &signal, sizeof signal) == static_cast<ssize_t>(sizeof signal)) return;
    }
    // Nothing to finish (or no release thread): end now. The signal is blocked in its handler, so
    // it lands with the default action as the handler returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Runs the release step, waiting for it at most kReleaseBound (a display that no longer answers
// must not keep the process alive), then ends the process by `signal`.
[[noreturn]] void release_then_die(int signal) {
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    auto state = std::make_shared<Done>();
    std::thread([state] {
        release_step();
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        state->changed.notify_all();
    }).detach();
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->changed.wait_for(lock, kReleaseBound, [&] { return state->done; });
    }
    die_by(signal);
    std::_Exit(128 + signal);  // not reached: the signal ends the process
}

void wait_for_second_signal(int wake) {
    int signal = 0;
    for (;;) {
        const ssize_t got = ::read(wake, &signal, sizeof signal);
        if (got == static_cast<ssize_t>(sizeof signal)) break;
        if (got < 0 && errno == EINTR) continue;
        return;
    }
    release_then_die(signal);
}

void start_release_thread(void (*release)()) {
    static std::once_flag once;
    std::call_once(once, [release] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        release_step = release;
        std::thread(wait_for_second_signal, fds[0]).detach();
        wake_release = fds[1];
    });
}

// The last exit step: a process stopped by a signal ends as killed by it.
extern "C" void end_by_noted_signal() {
    const int signal = noted.load();
    if (signal == 0) return;
    std::fflush(nullptr);
    die_by(signal);
}

}  // namespace

void install() { install(platform::let_go_of_held_input); }

void install(void (*release)()) {
    std::atexit(end_by_noted_signal);
    start_release_thread(release);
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
