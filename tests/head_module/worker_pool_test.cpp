#include "head_module/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <stdexcept>

namespace vexmoro {
namespace {

// Threads of this process with the given name.
std::size_t thread_count(const std::string& name = "pool test") {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++n;
    }
    return n;
}

// Tasks that add tasks all end before finish() returns, batch after batch, on the same threads.
TEST(WorkerPool, RunsEveryTaskOfABatchOnThreadsThatLiveWithThePool) {
    WorkerPool pool(3, "pool test");
    EXPECT_EQ(thread_count(), 3u);
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> done{0};
        WorkerPool::Batch batch(pool);
        for (int i = 0; i < 8; ++i)
            batch.push([&] {
                for (int k = 0; k < 4; ++k) batch.push([&] { ++done; });
                ++done;
            });
        batch.finish();
        ASSERT_EQ(done.load(), 8 * 5);
    }
    EXPECT_EQ(thread_count(), 3u);
    // Without helpers the caller runs everything itself.
    WorkerPool alone(0, "pool test");
    int count = 0;
    WorkerPool::Batch batch(alone);
    batch.push([&] { batch.push([&] { ++count; }); });
    batch.finish();
    EXPECT_EQ(count, 1);
}

// A failing task does not stop the others; finish() rethrows it, and the pool works on.
TEST(WorkerPool, FailureReachesTheCallerAfterEveryTaskEnded) {
    WorkerPool pool(2, "pool test");
    std::atomic<int> done{0};
    {
        WorkerPool::Batch batch(pool);
        batch.push([] { throw std::runtime_error("task failed"); });
        for (int i = 0; i < 10; ++i) batch.push([&] { ++done; });
        EXPECT_THROW(batch.finish(), std::runtime_error);
    }
    EXPECT_EQ(done.load(), 10);
    WorkerPool::Batch again(pool);
    again.push([&] { ++done; });
    again.finish();
    EXPECT_EQ(done.load(), 11);
}

}  // namespace
}  // namespace vexmoro
