#pragma once
// One thread that runs posted jobs one after the other, in the order they were posted, so work
// handed off by one caller happens in the caller's order without the caller waiting for it. A job
// that fails is written to the error console; the jobs after it still run.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vexmoro {

class OrderedWorker {
public:
    // `name` prefixes the error-console line of a failed job.
    explicit OrderedWorker(std::string name);
    // Runs the jobs still queued, then ends the thread.
    ~OrderedWorker();
    OrderedWorker(const OrderedWorker&) = delete;
    OrderedWorker& operator=(const OrderedWorker&) = delete;

    // Queues a job and returns at once. The thread starts with the first job.
    void post(std::function<void()> job);
    // Blocks until every job posted so far has run.
    void wait_idle();

private:
    void run();

    std::string name_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vexmoro
