// How the program's process takes SIGINT, SIGTERM, SIGHUP and SIGQUIT, each case in a process of its
// own: noted while there is something to finish, then the end as killed by the signal once the
// process exits; at once when nothing is to be finished; at a second signal, once the release step
// has let go of held input (or its time ran out); never when whoever started the program told it to
// ignore the signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stop_signals.hpp"

namespace vexmoro {
namespace {

namespace stop = stop_signals;

class StopSignals : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StopSignals, ANotedSignalLetsTheWorkFinishThenEndsTheProcessAsKilledByIt) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        EXPECT_EXIT(
            {
                stop::install();
                stop::defer(true);
                ::raise(signal);
                // Still here, with the signal noted; the work finishes and says so.
                if (stop::pending() != signal) std::_Exit(3);
                std::fputs("finished\n", stderr);
                std::exit(0);
            },
            ::testing::KilledBySignal(signal), "finished");
    }
}

TEST_F(StopSignals, EndsAtOnceWithNothingToFinish) {
    EXPECT_EXIT(
        {
            stop::install();
            ::raise(SIGTERM);
            std::_Exit(3);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

void say_released() { std::fputs("released\n", stderr); }
void never_return() {
    for (;;) ::pause();
}

// The work being finished is stuck (it never exits by itself): the second signal alone ends the
// process, after the release step, even when that step never returns.
TEST_F(StopSignals, ASecondSignalEndsTheProcessOnceHeldInputIsReleased) {
    struct Case {
        const char* name;
        void (*release)();
        const char* says;
    };
    for (const Case& c : {Case{"released", say_released, "released"}, Case{"release hangs", never_return, ""}}) {
        SCOPED_TRACE(c.name);
        // The second signal may differ from the first: the one that came ends the process.
        EXPECT_EXIT(
            {
                stop::install(c.release);
                stop::defer(true);
                ::raise(SIGTERM);
                ::raise(SIGINT);
                never_return();
            },
            ::testing::KilledBySignal(SIGINT), c.says);
    }
}

TEST_F(StopSignals, ASignalIgnoredByWhoeverStartedTheProgramStaysIgnored) {
    EXPECT_EXIT(
        {
            ::signal(SIGHUP, SIG_IGN);  // as nohup does
            stop::install();
            ::raise(SIGHUP);
            std::exit(stop::pending() == 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vexmoro
