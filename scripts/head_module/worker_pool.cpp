/*
 * Runs batches of tasks on sleeping helper threads and on the calling thread. One mutex guards the
 * queue, the pending count, the first failure and the stop flag, and one condition variable wakes
 * helpers and caller alike. A task is pending from its push until it has ended, so a batch stays
 * open while a running task may still add more.
 */
#include "head_module/worker_pool.hpp"

#include <pthread.h>

#include <utility>

namespace vexmoro {

WorkerPool::WorkerPool(unsigned helpers, const char* name) {
    threads_.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i) {
        threads_.emplace_back([this] { helper_loop(); });
        pthread_setname_np(threads_.back().native_handle(), name);
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void WorkerPool::helper_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        run_next(lock);
    }
}

void WorkerPool::run_next(std::unique_lock<std::mutex>& lock) {
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    std::exception_ptr failure;
    try {
        task();
    } catch (...) {
        failure = std::current_exception();
    }
    task = nullptr;  // what the task holds goes before the batch can end
    lock.lock();
    // Only the first failure is kept; the batch's other tasks still run.
    if (failure && !failure_) failure_ = failure;
    if (--pending_ == 0) changed_.notify_all();
}

WorkerPool::Batch::Batch(WorkerPool& pool) : pool_(pool) {}

WorkerPool::Batch::~Batch() {
    if (finished_) return;
    try {
        finish();
    } catch (...) {
        // The caller is already failing; its own failure is the one to report.
    }
}

void WorkerPool::Batch::push(std::function<void()> task) {
    {
        std::lock_guard lock(pool_.mutex_);
        pool_.queue_.push_back(std::move(task));
        ++pool_.pending_;
    }
    // Helpers and the caller in finish() wait on the same variable, so all are woken.
    pool_.changed_.notify_all();
}

void WorkerPool::Batch::finish() {
    // Set first, so that the destructor does not wait again when this call throws.
    finished_ = true;
    std::unique_lock lock(pool_.mutex_);
    for (;;) {
        if (!pool_.queue_.empty()) {
            pool_.run_next(lock);
            continue;
        }
        if (pool_.pending_ == 0) break;
        pool_.changed_.wait(lock, [this] { return pool_.pending_ == 0 || !pool_.queue_.empty(); });
    }
    // Emptied here so that the next batch starts without this failure.
    std::exception_ptr failure = std::exchange(pool_.failure_, nullptr);
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vexmoro
