// One program per data folder: while the program runs, a second start with the same folder, and
// calibrate or record-gesture (which write its files), say which process has the folder and end
// with status 1 without touching a file; other folders run side by side, --list-modes, --help and
// --version need no lock, and a program killed outright leaves nothing that keeps the next out.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "platform/data_folder_lock.hpp"
#include "support/data_root.hpp"
#include "support/program_process.hpp"

using namespace vexmoro;
using namespace vexmoro::testing;
namespace fs = std::filesystem;

namespace {

// Every file of the data folder (hidden ones too) with its bytes and its change time, links not
// followed.
std::map<std::string, std::string> stamps(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        files[entry.path().string()] = std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec) +
                                       " " + read_text(entry.path());
    }
    return files;
}

std::vector<std::pair<std::string, std::string>> headless_in(const ScopedDataRoot& root) {
    return {{"VEXMORO_ROOT", root.root()}, {"DISPLAY", ""}};
}

// Starts the program on `root` and waits until it holds the folder.
std::unique_ptr<ProgramProcess> start_holding(const ScopedDataRoot& root) {
    auto process = std::make_unique<ProgramProcess>(std::vector<std::string>{"--hidden"}, headless_in(root));
    const std::string lock = platform::DataFolderLock::lock_file(root.data_dir());
    const std::string pid = std::to_string(process->pid()) + "\n";
    EXPECT_TRUE(process->wait_for([&] { return read_text(lock).rfind(pid, 0) == 0; }, 60)) << process->err();
    return process;
}

TEST(OneProgramPerDataFolder, ASecondRunOnTheFolderIsRefusedAndOthersRunBeside) {
    ScopedDataRoot root;
    auto first = start_holding(root);
    // As a save of the running program in progress leaves it: a reader without the lock keeps it.
    root.write_file(".mode_controller.json.tmp", "{\"modes\": {");
    const auto before = stamps(root.data_dir());
    const std::string refusal = "vexmoro_api: Vexmoro already runs with the data folder " +
                                fs::canonical(root.data_dir()).string() + " (process " +
                                std::to_string(first->pid()) +
                                "): stop it first, or give this one another data folder with --data\n";
    const std::vector<std::vector<std::string>> writers = {
        {"--hidden"},
        {"--mode", "hand_mouse"},
        {"calibrate", "hand"},
        {"record-gesture", "--video", std::string(VEXMORO_FIXTURES) + "/customize/swipe_right.avi", "--name", "swipe",
         "--phrase", "next please", "--action", "Right"},
    };
    for (const auto& arguments : writers) {
        SCOPED_TRACE(arguments.front());
        const ProgramEnd refused = run_program_with(arguments, headless_in(root), 60);
        EXPECT_TRUE(refused.exited_with(1)) << refused.how();
        EXPECT_EQ(refused.err, refusal);
        EXPECT_EQ(refused.out, "");
    }
    for (const std::string option : {"--list-modes", "--help", "--version"}) {
        EXPECT_TRUE(run_program_with({option}, headless_in(root), 60).exited_with(0)) << option;
    }
    EXPECT_EQ(stamps(root.data_dir()), before);

    // Another folder runs beside it.
    {
        ScopedDataRoot other;
        auto second = start_holding(other);
        second->send(SIGTERM);
        EXPECT_TRUE(second->wait(60).killed_by(SIGTERM));
    }

    // Killed outright, the first leaves no lock behind: the next start has the folder.
    first->send(SIGKILL);
    EXPECT_TRUE(first->wait(10).killed_by(SIGKILL));
    auto next = start_holding(root);
    next->send(SIGTERM);
    const ProgramEnd ended = next->wait(60);
    EXPECT_TRUE(ended.killed_by(SIGTERM)) << ended.how() << "\n" << ended.err;
}

}  // namespace
