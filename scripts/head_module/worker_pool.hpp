#pragma once
// Helper threads that live as long as their owner and sleep between batches of work. A batch is a
// set of tasks that may add further tasks (a pyramid level's features, once made, add that level's
// filter tasks); the calling thread works in the batch too and waits until every task has ended.
// Starting threads for every frame costs more than the work they share, so they are made once.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vexmoro {

class WorkerPool {
public:
    // helpers: threads besides the caller (0: every task runs on the caller, in finish()); `name`
    // names them for the system's thread lists (at most 15 characters).
    WorkerPool(unsigned helpers, const char* name);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned helpers() const { return static_cast<unsigned>(threads_.size()); }

    // One batch at a time, from one caller. The batch's tasks may refer to the caller's data: they
    // have all ended when finish() returns or the batch is destroyed.
    class Batch {
    public:
        explicit Batch(WorkerPool& pool);
        // Waits for the tasks still running (a caller that failed must not leave them behind).
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        // Queues a task; helpers take it at once. Callable from tasks of the batch.
        void push(std::function<void()> task);
        // Works on the queue until every task has ended, then rethrows the first task failure.
        void finish();

    private:
        WorkerPool& pool_;
        bool finished_ = false;
    };

private:
    void helper_loop();
    // Takes the next queued task and runs it with the lock released.
    void run_next(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable changed_;  // a task queued, the last task ended, or stop
    std::deque<std::function<void()>> queue_;
    std::size_t pending_ = 0;  // queued or running tasks of the batch
    bool stop_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

}  // namespace vexmoro
