#pragma once
// SIGINT, SIGTERM and SIGHUP end the program the way Esc in its window does. The handler only
// notes the signal; the frame loop sees it between two frames and runs the stop sequence; when the
// process then exits, it ends as killed by that signal, so its parent sees which one. A second
// signal, or one that comes while there is nothing to finish, ends the process at once.
namespace vexmoro::stop_signals {

// Installs the handlers and the exit step that ends the process by a noted signal. Called first in
// main, so that the exit step runs after every other one.
void install();

// While set, a first signal is only noted, for the caller to finish its work (a running system, a
// recording being written) and exit; while clear, a signal ends the process at once.
void defer(bool deferring);

// The signal noted, 0 while none.
int pending();

}  // namespace vexmoro::stop_signals
