/*
 * Runs queued jobs one at a time on a single thread that the first post() starts. One mutex guards
 * the queue and both flags, and one condition variable announces new jobs, finished jobs and the
 * stop, so each waiter tests its own condition.
 */
#include "common/ordered_worker.hpp"

#include <iostream>

namespace vexmoro {

OrderedWorker::OrderedWorker(std::string name) : name_(std::move(name)) {}

OrderedWorker::~OrderedWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void OrderedWorker::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

void OrderedWorker::wait_idle() {
    std::unique_lock<std::mutex> lock(mutex_);
    // busy_ covers a job already taken off the queue but still running.
    changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void OrderedWorker::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
        if (jobs_.empty()) return;  // stopping, and nothing left to do
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        // The job runs unlocked, so it and other threads can post meanwhile.
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            std::cerr << name_ << ": " << e.what() << std::endl;
        } catch (...) {
            std::cerr << name_ << ": unknown failure" << std::endl;
        }
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace vexmoro
