// The process's end: the steps run in their stated order, whatever order the parts set them in,
// once each, and at the process's exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/process_end.hpp"

namespace vexmoro::platform {
namespace {

std::string& ran() {
    static std::string log;
    return log;
}

TEST(ProcessEnd, RunsTheStepsInTheirOrderOnceEach) {
    ProcessEnd end;
    ran().clear();
    // Set as the parts happen to be used: the devices first, the listener last.
    EXPECT_TRUE(end.set(EndStep::devices, [] { ran() += "devices "; }));
    EXPECT_TRUE(end.set(EndStep::actions_in_flight, [] { ran() += "wrong "; }));
    EXPECT_FALSE(end.set(EndStep::actions_in_flight, [] { ran() += "actions "; })) << "replaced, not added";
    EXPECT_TRUE(end.set(EndStep::listener, [] { ran() += "listener "; }));
    end.run();
    EXPECT_EQ(ran(), "listener actions devices ");
    end.run();
    EXPECT_EQ(ran(), "listener actions devices ") << "each step runs once";
}

TEST(ProcessEndDeathTest, TheExitRunsTheStepsInTheirOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto set_then_exit = [] {
        at_process_end(EndStep::devices, [] { std::fputs("devices\n", stderr); });
        at_process_end(EndStep::actions_in_flight, [] { std::fputs("actions\n", stderr); });
        at_process_end(EndStep::listener, [] { std::fputs("listener\n", stderr); });
        std::exit(0);
    };
    EXPECT_EXIT(set_then_exit(), ::testing::ExitedWithCode(0), "^listener\nactions\ndevices\n$");
}

}  // namespace
}  // namespace vexmoro::platform
