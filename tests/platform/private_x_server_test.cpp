// The private X servers of tests end with the test process, however it ends, and keep none of its
// files open: a developer who runs one test program, or pipes its output, is left with nothing.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <stdio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/private_x_server.hpp"

namespace vexmoro::testing {
namespace {

using namespace std::chrono_literals;

// Run by the test below in a process of its own: starts a display with a window manager, says the
// process ids of everything it started, and ends without any clean-up.
TEST(PrivateXServerChild, DISABLED_StartsADisplayAndEndsAbruptly) {
    ScopedPrivateDisplay display;
    PrivateXServer own;
    ASSERT_TRUE(display.ok() && own.ok());
    own.start({"sleep", "600"});
    std::string children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(::getpid()) + "/task")) {
        std::ifstream list(entry.path() / "children");
        std::string pid;
        while (list >> pid) children += pid + " ";
    }
    std::printf("children: %s\n", children.c_str());
    std::fflush(stdout);
    std::_Exit(0);
}

bool alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto state = line.find(") ");
    return state != std::string::npos && line[state + 2] != 'Z';
}

TEST(PrivateXServer, EndsWithTheTestProcessAndHoldsNoneOfItsFiles) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    FILE* child = ::popen(("'" + self +
                           "' --gtest_also_run_disabled_tests --gtest_filter=PrivateXServerChild.* 2>/dev/null")
                              .c_str(),
                          "r");
    ASSERT_NE(child, nullptr);
    // The output ends when the test process does, not when the servers it started do.
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{::fileno(child), POLLIN, 0};
        if (::poll(&pfd, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(pfd.fd, buffer, sizeof buffer);
        if (got <= 0) ended = true;
        else out.append(buffer, static_cast<std::size_t>(got));
    }
    ::pclose(child);
    ASSERT_TRUE(ended) << "the test's output was still open a minute later:\n" << out;

    const auto at = out.find("children: ");
    ASSERT_NE(at, std::string::npos) << out;
    std::istringstream pids(out.substr(at + 10, out.find('\n', at) - at - 10));
    int count = 0;
    for (int pid; pids >> pid; ++count) {
        // Two X servers, a window manager and the program started on a display.
        for (int i = 0; i < 50 && alive(pid); ++i) std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(alive(pid)) << "process " << pid << " outlived the test";
        if (alive(pid)) ::kill(pid, SIGKILL);
    }
    EXPECT_EQ(count, 4) << out;
}

}  // namespace
}  // namespace vexmoro::testing
