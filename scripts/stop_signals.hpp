#pragma once
// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the program the way Esc in its window does. The handler
// only notes the signal; the frame loop sees it between two frames and runs the stop sequence; when
// the process then exits, it ends as killed by that signal, so its parent sees which one. A signal
// that comes while there is nothing to finish ends the process at once. A second signal while the
// work finishes cuts it short, but only after the release step has let go of all held input (or
// its time ran out): a stop cut short must not leave a key or button pressed.
#include <chrono>

namespace vexmoro::stop_signals {

// How long a second signal waits for the release step before the process ends anyway.
inline constexpr std::chrono::milliseconds kReleaseBound{2000};

// Installs the handlers and the exit step that ends the process by a noted signal. Called first in
// main, so that the exit step runs after every other one (the process's end, platform/process_end.hpp).
// A second signal lets go of every key, button, contact, pen and stick that the process holds
// before it ends the process.
void install();
// The same with another release step, which a second signal runs on a thread of its own (tests).
void install(void (*release)());

// While set, a first signal is only noted, for the caller to finish its work (a running system, a
// recording being written) and exit; while clear, a signal ends the process at once.
void defer(bool deferring);

// The signal noted, 0 while none.
int pending();

}  // namespace vexmoro::stop_signals
