// One program per data folder: while the program runs, a second start with the same folder, and
// calibrate or record-gesture (which write its files), say which process has the folder and end
// with status 1 without touching a file; other folders run side by side, --list-modes, --help and
// --version need no lock, and a program killed outright leaves nothing that keeps the next out.
// Whether XDG_RUNTIME_DIR is set or not, a start finds the lock of the folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "platform/data_folder_lock.hpp"
#include "support/data_root.hpp"
#include "support/installed_program.hpp"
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

// Starts the program on `root` and waits until it holds the folder and has loaded its modes, so
// that it has cleared what killed saves left there (on a loaded machine that can come well after
// the lock).
std::unique_ptr<ProgramProcess> start_holding(const ScopedDataRoot& root) {
    auto process = std::make_unique<ProgramProcess>(std::vector<std::string>{"--hidden"}, headless_in(root));
    const auto holds = [&] {
        return platform::DataFolderLock::holder(root.data_dir()) == process->pid() &&
               process->out().find("Speech Active: ") != std::string::npos;
    };
    EXPECT_TRUE(process->wait_for(holds, 60)) << process->err();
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

std::string in_use(const std::string& folder, pid_t pid) {
    return "vexmoro_api: Vexmoro already runs with the data folder " + fs::canonical(folder).string() + " (process " +
           std::to_string(pid) + "): stop it first, or give this one another data folder with --data\n";
}

void expect_refused(const ProgramEnd& refused, const std::string& line) {
    EXPECT_TRUE(refused.exited_with(1)) << refused.how();
    EXPECT_EQ(refused.err, line);
}

TEST(OneProgramPerDataFolder, AStartWithOrWithoutXdgRuntimeDirFindsTheLock) {
    // A folder given with --data: the first run without XDG_RUNTIME_DIR, the second with it.
    ScopedDataRoot root;
    const std::string run = root.root() + "/run";
    fs::create_directories(run);
    auto first = std::make_unique<ProgramProcess>(std::vector<std::string>{"--data", root.data_dir(), "--hidden"},
                                                  std::vector<std::pair<std::string, std::string>>{
                                                      {"DISPLAY", ""}, {"XDG_RUNTIME_DIR", ""}, {"VEXMORO_ROOT", ""}});
    const auto holds = [&] { return platform::DataFolderLock::holder(root.data_dir()) == first->pid(); };
    ASSERT_TRUE(first->wait_for(holds, 60)) << first->err();
    expect_refused(run_program_with({"--data", root.data_dir(), "--hidden"},
                                    {{"DISPLAY", ""}, {"XDG_RUNTIME_DIR", run}, {"VEXMORO_ROOT", ""}}, 60),
                   in_use(root.data_dir(), first->pid()));
    first->send(SIGTERM);
    EXPECT_TRUE(first->wait(60).killed_by(SIGTERM));

    // The person's own data folder, from two checkouts: while the first run makes it, and once it is
    // there.
    InstalledProgram mine, other;
    auto environment = mine.environment();
    for (auto& [name, value] : environment)
        if (name == "XDG_RUNTIME_DIR") value = "";
    auto other_environment = other.environment();
    for (auto& [name, value] : other_environment)
        if (name == "HOME") value = mine.home();
    for (const char* when : {"made", "there"}) {
        SCOPED_TRACE(when);
        ProgramProcess running({"--hidden"}, environment, mine.executable());
        ASSERT_TRUE(running.wait_for([&] { return platform::DataFolderLock::holder(mine.data_dir()) == running.pid() &&
                                                  fs::exists(mine.user_dir()); },
                                     60))
            << running.err();
        expect_refused(ProgramProcess({"--hidden"}, other_environment, other.executable()).wait(60),
                       in_use(mine.user_dir(), running.pid()));
        running.send(SIGTERM);
        EXPECT_TRUE(running.wait(60).killed_by(SIGTERM));
    }
}

}  // namespace
