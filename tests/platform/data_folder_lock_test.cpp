// One program per data folder: the lock of a folder is held by one process at a time, kept outside
// the folder (a read-only one can be locked), and gone with the process that held it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/errors.hpp"
#include "platform/data_folder_lock.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

using namespace vexmoro;
using namespace vexmoro::platform;
namespace fs = std::filesystem;

namespace {

class DataFolderLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_.emplace("XDG_RUNTIME_DIR", (dir_ + "/run").c_str());
        fs::create_directories(dir_ + "/run");
    }
    void TearDown() override { runtime_.reset(); }

    vexmoro::testing::TempFolder folder_{"vexmoro-lock"};
    const std::string dir_ = folder_.path();
    std::optional<vexmoro::testing::ScopedEnv> runtime_;
};

std::string holder_message(const std::vector<std::string>& folders) {
    try {
        DataFolderLock lock(folders);
    } catch (const FolderInUse& e) {
        return e.what();
    }
    return "<taken>";
}

TEST_F(DataFolderLockTest, OneHolderAtATimeNamedByItsProcessAndGoneWithIt) {
    const std::string folder = dir_ + "/data";
    const std::string other = dir_ + "/other";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);  // read-only: the lock lies elsewhere
    const std::string file = DataFolderLock::lock_file(folder);
    EXPECT_EQ(file.rfind(dir_ + "/run/vexmoro/", 0), 0u) << file;
    {
        DataFolderLock lock({folder});
        std::ifstream in(file);
        long pid = 0;
        in >> pid;
        EXPECT_EQ(pid, ::getpid());
        // Another taker is refused with this process named, also for the folder under another name
        // (after another folder, whose lock it then gives back); another folder can be taken.
        const std::string expected = "Vexmoro already runs with the data folder " +
                                     fs::canonical(folder).string() + " (process " + std::to_string(::getpid()) +
                                     "): stop it first, or give this one another data folder with --data";
        EXPECT_EQ(holder_message({folder}), expected);
        EXPECT_EQ(holder_message({other, dir_ + "/./data/"}), expected);
        EXPECT_EQ(holder_message({other}), "<taken>");
        EXPECT_FALSE(fs::exists(DataFolderLock::lock_file(other)));  // given back and removed
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(holder_message({folder}), "<taken>");

    // A holder that dies without a word (SIGKILL) leaves its file, but no lock.
    const pid_t child = ::fork();
    if (child == 0) {
        DataFolderLock lock({folder});
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(holder_message({folder}), "<taken>");
    fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(DataFolderLockTest, ARuntimeFolderOthersCanWriteIsRefused) {
    fs::create_directories(dir_ + "/run/vexmoro");
    fs::permissions(dir_ + "/run/vexmoro", fs::perms::all);
    try {
        DataFolderLock lock({dir_});
        ADD_FAILURE() << "locked in a folder anybody can write";
    } catch (const OSError& e) {
        EXPECT_NE(std::string(e.what()).find("it must be a folder of yours that nobody else can write"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
