// start, calibrate and record-gesture open the data folder in one order: the folder chosen, the
// lock taken, the person's folder made, the settings filled in, the data files of the modes,
// events and gestures read; only then does each command do its own work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/data_root.hpp"
#include "support/program_process.hpp"

namespace vexmoro::testing {
namespace {

// A broken data file is the one failure of every command, before a camera is looked at or a
// video read: the same line, whatever the command.
TEST(CommandPreamble, EveryCommandReadsTheDataFilesBeforeItsOwnWork) {
    const std::string swipe = std::string(VEXMORO_FIXTURES) + "/customize/swipe_right.avi";
    const std::vector<std::vector<std::string>> commands = {
        {"--hidden"},
        {"calibrate", "hand"},
        {"calibrate", "eye"},
        {"record-gesture", "--video", swipe, "--name", "wave", "--phrase", "wave please", "--action", "Right"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front());
        ScopedDataRoot root;
        root.write_file("events.json", "{\"probe\": ");
        const ProgramEnd end = run_program_with(command, {{"DISPLAY", ""}}, 60);
        EXPECT_TRUE(end.exited_with(1)) << end.how() << "\n" << end.err;
        EXPECT_EQ(failure_lines(end.err),
                  std::vector<std::string>{"ValueError: " + root.file("events.json") +
                                           ": Invalid JSON, syntax error while parsing value - unexpected end of "
                                           "input; expected '[', '{', or a literal: line 1 column 11 (char 10); "
                                           "mend the file"})
            << end.err;
    }
}

}  // namespace
}  // namespace vexmoro::testing
