// Saving a file: whole content or none, through links, keeping mode, owner and group, never over a
// read-only file, and one temporary per file however often a save is killed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/file_save.hpp"
#include "common/json.hpp"

using namespace vexmoro;
namespace fs = std::filesystem;

namespace {

// Saves files in a fresh temporary folder per test and then looks at the disk: content, mode,
// owner, inode and the exact list of names, which shows a temporary left behind. The helpers write
// and read files directly, so what write_file_atomically did is judged without its own code.
// Failures are compared by their whole message. The last test forks a child that saves without end
// and kills it at varying moments, checking the file after each kill.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary object, closed at the end of the statement, so the text is in the file
// before the next call looks at it.
void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// lstat describes a link itself instead of its target. The struct starts zeroed, so a failed call
// gives zeros along with the test failure.
struct stat stat_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Directory iteration has no defined order; sorting lets the tests compare whole lists.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FileSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, hence a modifiable string that is read back
        // afterwards.
        std::string pattern = (fs::temp_directory_path() / "vexmoro-save-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // Removing entries needs write and search permission on the folder, so the owner gets them
        // back first.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    fs::path dir;
};

// Returns the message of the OSError, or "saved" if nothing was thrown, so a save that should have
// been refused fails the comparison. Exceptions of other types pass through.
std::string cannot_write(const std::function<void()>& save) {
    try {
        save();
    } catch (const OSError& e) {
        return e.what();
    }
    return "saved";
}

}  // namespace

TEST_F(FileSaveTest, ReplacesTheWholeContentKeepingTheModeAndLeavesNoTemporary) {
    const fs::path file = dir / "a.json";
    // The old text is longer than the new one, so overwriting without truncation would leave a
    // visible tail.
    put(file, "a much longer old content than the new one");
    // 0640 differs from the 0644 that a new file gets below, so a mode that was not carried over
    // shows.
    fs::permissions(file, fs::perms(0640));
    write_file_atomically(file.string(), "{}");
    EXPECT_EQ(slurp(file), "{}");
    // The mask drops the file type bits of st_mode and keeps the permission bits.
    EXPECT_EQ(stat_of(file).st_mode & 07777, 0640u);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"a.json"});
    write_file_atomically((dir / "new.json").string(), "[]");
    EXPECT_EQ(stat_of(dir / "new.json").st_mode & 07777, 0644u);
    EXPECT_EQ(save_temporary_path(file.string()), (dir / ".a.json.tmp").string());
}

TEST_F(FileSaveTest, ASymbolicLinkStaysALinkAndItsTargetIsSavedInItsOwnFolder) {
    fs::create_directories(dir / "elsewhere");
    const fs::path target = dir / "elsewhere" / "real.json";
    put(target, "old");
    fs::create_symlink("elsewhere/real.json", dir / "link.json");  // relative, as users make them
    fs::create_symlink(dir / "link.json", dir / "link2.json");      // a link to a link
    write_file_atomically((dir / "link2.json").string(), "new");
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_TRUE(fs::is_symlink(dir / "link2.json"));
    EXPECT_EQ(slurp(target), "new");
    // The temporary is named after the end of the link chain and lies beside it: a rename works
    // only within one file system, and the target's folder may be on another one than the link.
    EXPECT_EQ(save_temporary_path((dir / "link2.json").string()), (dir / "elsewhere" / ".real.json.tmp").string());
    EXPECT_EQ(names_in(dir / "elsewhere"), std::vector<std::string>{"real.json"});
}

// The one case where the atomic rename wins over keeping the file: a second hard link keeps the
// old content, the saved name holds the new one.
TEST_F(FileSaveTest, AHardLinkKeepsTheOldContent) {
    put(dir / "a.json", "old");
    fs::create_hard_link(dir / "a.json", dir / "b.json");
    write_file_atomically((dir / "a.json").string(), "new");
    EXPECT_EQ(slurp(dir / "a.json"), "new");
    EXPECT_EQ(slurp(dir / "b.json"), "old");
    // The rename puts a new inode under the saved name, while b.json still refers to the old one.
    EXPECT_NE(stat_of(dir / "a.json").st_ino, stat_of(dir / "b.json").st_ino);
}

TEST_F(FileSaveTest, RefusesReadOnlyFilesEvenAsRootAndAnythingButAFile) {
    const fs::path file = dir / "ro.json";
    put(file, "keep");
    // Root may write to a 0444 file, and a rename needs permission only on the folder, so neither
    // would stop the save by itself.
    fs::permissions(file, fs::perms(0444));
    EXPECT_EQ(cannot_write([&] { write_file_atomically(file.string(), "new"); }),
              "Cannot write " + file.string() + ": Permission denied");
    EXPECT_EQ(slurp(file), "keep");
    fs::create_directory(dir / "folder.json");
    EXPECT_EQ(cannot_write([&] { write_file_atomically((dir / "folder.json").string(), "new"); }),
              "Cannot write " + (dir / "folder.json").string() + ": not a regular file");
    EXPECT_EQ(cannot_write([&] { write_file_atomically((dir / "missing" / "b.json").string(), "{}"); }),
              "Cannot write " + (dir / "missing" / "b.json").string() + ": No such file or directory");
    // The refused saves left no temporary and did not create the missing folder.
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"folder.json", "ro.json"}));
    // A folder named with controls is named escaped, on one line.
    fs::create_directory(dir / "a\x1b[2J\nb");
    EXPECT_EQ(cannot_write([&] { write_file_atomically((dir / "a\x1b[2J\nb" / "missing" / "b.json").string(), "{}"); }),
              "Cannot write " + dir.string() + "/a\\x1b[2J\\nb/missing/b.json: No such file or directory");
}

TEST_F(FileSaveTest, OwnerAndGroupAreKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
    const fs::path file = dir / "owned.json";
    put(file, "old");
    ASSERT_EQ(::chown(file.c_str(), 12345, 23456), 0);
    // Set after chown, since changing the owner can clear mode bits.
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
    write_file_atomically(file.string(), "new");
    const struct stat st = stat_of(file);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 23456u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(slurp(file), "new");
}

TEST_F(FileSaveTest, ATemporaryLeftBehindIsReplacedByTheNextSaveOrRemoved) {
    const fs::path file = dir / "a.json";
    put(file, "old");
    put(dir / ".a.json.tmp", "left by a killed save");
    write_file_atomically(file.string(), "new");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"a.json"});
    put(dir / ".a.json.tmp", "left again");
    remove_leftover_save(file.string());
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"a.json"});
    // A link planted at the temporary's name is replaced, never written through.
    fs::create_symlink(dir / "victim", dir / ".a.json.tmp");
    write_file_atomically(file.string(), "newer");
    // The link's target never existed, so writing through the link would have created it.
    EXPECT_FALSE(fs::exists(dir / "victim"));
    EXPECT_EQ(slurp(file), "newer");
}

// Kills a process that saves a large document again and again, at moments spread over the save:
// the file always holds one whole document, and the next start finds no temporary left.
TEST_F(FileSaveTest, KillsDuringSavesLeaveAWholeFileAndOneTemporaryAtMost) {
    const fs::path file = dir / "config.json";
    Value document = Value::map();
    // Twenty thousand members make a save long enough for kills to land inside it.
    for (int i = 0; i < 20000; ++i) document.as_map().set("member_" + std::to_string(i), Value("value " + std::to_string(i)));
    const std::string text = dump_json(document);
    put(file, text);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int kills = 0, left = 0;
    // Stops after 40 rounds or four seconds, whichever comes first. The wait before each kill runs
    // from 2000 to below 17000 microseconds: round 0 waits 2000, round 15 waits 16955, and round
    // 16 wraps to 2952.
    for (int round = 0; round < 40 && std::chrono::steady_clock::now() < give_up; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child only leaves the loop by an exception, and _exit then ends it without running
        // the exit handlers and stream flushes inherited from the test process.
        if (child == 0) {
            try {
                for (;;) write_file_atomically(file.string(), text);
            } catch (...) {
            }
            ::_exit(1);
        }
        ::usleep(static_cast<useconds_t>(2000 + (round * 997) % 15000));  // somewhere inside a save
        ::kill(child, SIGKILL);
        // The child is reaped before the folder is read, so no save is still running during the
        // checks.
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that ended itself with code 1 is not counted, so the check after the loop fails
        // if saving never worked long enough to be killed.
        kills += WIFSIGNALED(status) ? 1 : 0;
        EXPECT_EQ(parse_json(slurp(file)), document) << "round " << round;
        const std::size_t files = names_in(dir).size();
        EXPECT_LE(files, 2u) << "round " << round;  // the file and at most its one temporary
        left += files == 2 ? 1 : 0;
    }
    EXPECT_GT(kills, 0);
    // Recorded and not asserted, because whether a kill meets an existing temporary depends on
    // timing.
    RecordProperty("kills_that_left_a_temporary", left);
    remove_leftover_save(file.string());  // what the next start does
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"config.json"});
}
