#pragma once
// What the process lets go of as it ends, in one order whichever way it ends (Esc or the window
// closed, a stop signal, an exit after a failure): each part that holds something sets its step
// when it first does, and at the process's exit the steps set run in this order, each once:
//   1. the voice listener ends, so no voice command starts another action;
//   2. key and click actions still being sent finish, so their key-ups go out;
//   3. the virtual devices are brought to rest and removed.
// The exit step that ends a process stopped by a signal as killed by it comes after all of them
// (stop_signals), and a second signal, which cuts the stop short, only lets go of held input.
#include <array>
#include <atomic>
#include <mutex>

namespace vexmoro::platform {

enum class EndStep { listener, actions_in_flight, devices };

class ProcessEnd {
public:
    using Work = void (*)();

    // Sets the work of `step`, replacing what it was; true when the step had none. Any thread.
    bool set(EndStep step, Work work);
    // Runs the steps set so far, in the order above, each at most once. Any thread; a second run
    // meanwhile waits for the first.
    void run();

private:
    static constexpr std::size_t kSteps = 3;
    std::array<std::atomic<Work>, kSteps> work_{};
    std::array<bool, kSteps> done_{};
    std::mutex running_;
};

// The process's own. Never destroyed: the exit runs it while static objects go away.
ProcessEnd& process_end();

// Sets `step` of the process's end; the first step set arranges for the exit to run them. Each
// new step arranges it again, so that they run before every static object made until then goes.
void at_process_end(EndStep step, ProcessEnd::Work work);

}  // namespace vexmoro::platform
