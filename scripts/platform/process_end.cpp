#include "platform/process_end.hpp"

#include <cstdlib>

namespace vexmoro::platform {

bool ProcessEnd::set(EndStep step, Work work) {
    return work_[static_cast<std::size_t>(step)].exchange(work) == nullptr;
}

void ProcessEnd::run() {
    std::lock_guard<std::mutex> lock(running_);
    for (std::size_t i = 0; i < kSteps; ++i) {
        const Work work = work_[i].load();
        if (!work || done_[i]) continue;
        done_[i] = true;
        work();
    }
}

ProcessEnd& process_end() {
    static ProcessEnd* const end = new ProcessEnd;
    return *end;
}

void at_process_end(EndStep step, ProcessEnd::Work work) {
    // A later registration runs earlier: the last one set runs all the steps, the others find
    // them done.
    if (process_end().set(step, work)) std::atexit([] { process_end().run(); });
}

}  // namespace vexmoro::platform
