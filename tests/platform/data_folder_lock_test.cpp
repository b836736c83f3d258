// One program per data folder: the lock of a folder is held by one process at a time, found under
// any name of the folder and in any environment, possible on a read-only folder, and gone with the
// process that held it; a folder not made yet is held while it is being made.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/data_folder_lock.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

using namespace vexmoro;
using namespace vexmoro::platform;
namespace fs = std::filesystem;

namespace {

class DataFolderLockTest : public ::testing::Test {
protected:
    vexmoro::testing::TempFolder folder_{"vexmoro-lock"};
    const std::string dir_ = folder_.path();
};

std::string holder_message(const std::vector<std::string>& folders) {
    try {
        DataFolderLock lock(folders);
    } catch (const FolderInUse& e) {
        return e.what();
    }
    return "<taken>";
}

std::string in_use(const std::string& folder, long pid) {
    return "Vexmoro already runs with the data folder " + folder + " (process " + std::to_string(pid) +
           "): stop it first, or give this one another data folder with --data";
}

TEST_F(DataFolderLockTest, OneHolderAtATimeNamedByItsProcessAndGoneWithIt) {
    const std::string folder = dir_ + "/data";
    const std::string other = dir_ + "/other";
    fs::create_directories(folder);
    fs::create_directories(other);
    fs::create_directory_symlink(folder, dir_ + "/link");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);  // read-only: lockable all the same
    {
        DataFolderLock lock({folder});
        EXPECT_EQ(DataFolderLock::holder(folder), ::getpid());
        // Another taker is refused with this process named, also for the folder under other names
        // (after another folder, whose lock it then gives back); another folder can be taken.
        const std::string expected = in_use(fs::canonical(folder).string(), ::getpid());
        EXPECT_EQ(holder_message({folder}), expected);
        EXPECT_EQ(holder_message({other, dir_ + "/./data/"}), expected);
        EXPECT_EQ(holder_message({dir_ + "/link"}), expected);
        EXPECT_EQ(DataFolderLock::holder(other), 0);
        EXPECT_EQ(holder_message({other}), "<taken>");
    }
    EXPECT_EQ(DataFolderLock::holder(folder), 0);
    EXPECT_EQ(holder_message({folder}), "<taken>");

    // A holder that dies without a word (SIGKILL) leaves no lock.
    const pid_t child = ::fork();
    if (child == 0) {
        DataFolderLock lock({folder});
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(holder_message({folder}), "<taken>");
    fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(DataFolderLockTest, TheLockIsFoundWhateverTheEnvironment) {
    const std::string folder = fs::canonical(dir_).string();
    fs::create_directories(dir_ + "/run");
    std::optional<vexmoro::testing::ScopedEnv> runtime;
    runtime.emplace("XDG_RUNTIME_DIR", (dir_ + "/run").c_str());
    DataFolderLock lock({folder});
    for (const char* value : {static_cast<const char*>(nullptr), "/tmp", "relative"}) {
        runtime->set(value);
        EXPECT_EQ(holder_message({folder}), in_use(folder, ::getpid())) << (value ? value : "unset");
    }
}

TEST_F(DataFolderLockTest, AFolderNotMadeYetIsHeldWhileItIsMadeAndAfter) {
    const std::string folder = fs::canonical(dir_).string() + "/home/share/vexmoro";
    {
        DataFolderLock lock({folder});
        EXPECT_TRUE(fs::is_directory(dir_ + "/home/share"));  // the folder it is to be made in
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_EQ(holder_message({folder}), in_use(folder, ::getpid()));
        // Once made by its holder, a start on it is refused as well.
        fs::create_directory(folder);
        EXPECT_EQ(holder_message({folder}), in_use(folder, ::getpid()));
    }
    EXPECT_EQ(holder_message({folder}), "<taken>");
    // Where the folder cannot be made, there is nothing to hold: its maker says why.
    EXPECT_EQ(holder_message({"/proc/no-such-process/vexmoro"}), "<taken>");
    EXPECT_FALSE(fs::exists("/proc/no-such-process"));
}

}  // namespace
