#pragma once
// The model's module worker threads. Starting a thread costs tens of microseconds here, several
// times a frame's whole engine budget with five modules, so each module slot keeps one real thread
// that sleeps between frames; a frame hands every slot one job and waits for each in slot order.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vexmoro {

class ModuleWorkers {
public:
    ModuleWorkers() = default;
    ~ModuleWorkers();
    ModuleWorkers(const ModuleWorkers&) = delete;
    ModuleWorkers& operator=(const ModuleWorkers&) = delete;

    // Starts job on the thread of the slot (creating the thread on first use). The job must not
    // throw; the slot must be idle (every earlier job waited for).
    void start(std::size_t slot, std::function<void()> job);
    // Blocks until the slot's current job has ended (at once when it has none).
    void wait(std::size_t slot);
    // Number of threads kept.
    std::size_t size() const { return _workers.size(); }

private:
    enum State : int { Idle = 0, Busy = 1, Stop = 2 };
    struct Worker {
        std::atomic<int> state{Idle};
        std::function<void()> job;
        std::thread thread;
    };
    static void _loop(Worker& worker);

    std::vector<std::unique_ptr<Worker>> _workers;
};

}  // namespace vexmoro
