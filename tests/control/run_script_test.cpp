// The README's first command, tools/run.sh, on a fresh machine: as a normal user setup installs
// through sudo and says so, as root (CI, containers) it installs directly, without either it stops
// with one line; only the program and the pose sample recorder are built before it starts; and the
// command vexmoro_api that help.txt, --help and the program's own lines give is then the user's
// own, in ~/.local/bin. The system's commands are stand-ins that note their calls; the home is the
// test's own.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "command_line.hpp"
#include "support/program_runner.hpp"

namespace vexmoro::testing {
namespace {

namespace fs = std::filesystem;

class RunScript : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vexmoro-run-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "tools");
        for (const char* script : {"run.sh", "setup.sh", "build.sh"})
            fs::copy_file(fs::path(VEXMORO_SOURCE_DIR) / "tools" / script, dir_ / "tools" / script);
        fs::create_directories(dir_ / "bin");
        // One package is missing; npm is there.
        stand_in("dpkg-query", "for package; do :; done\n"
                               "case \"$package\" in zenity) echo 'unknown ok not-installed';; "
                               "*) echo 'install ok installed';; esac");
        stand_in("npm", "exit 0");
        stand_in("id", "echo \"$FAKE_UID\"");
        stand_in("sudo", "echo \"sudo $*\" >> \"$LOG\"; exec \"$@\"");
        stand_in("apt-get", "echo \"apt-get $* ($DEBIAN_FRONTEND)\" >> \"$LOG\"");
        stand_in("cmake", "echo \"cmake $*\" >> \"$LOG\"");
        for (const char* tool : {"grep", "dirname", "env", "bash", "mkdir", "ln", "readlink"})
            fs::create_symlink(fs::path("/usr/bin") / tool, dir_ / "bin" / tool);
        fs::create_directories(dir_ / "build");
        write(dir_ / "build" / "vexmoro_api", "#!/bin/sh\necho \"vexmoro_api $*\" >> \"$LOG\"\n");
        fs::permissions(dir_ / "build" / "vexmoro_api", fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
    void stand_in(const std::string& name, const std::string& body) {
        write(dir_ / "bin" / name, "#!/bin/sh\n" + body + "\n");
        fs::permissions(dir_ / "bin" / name, fs::perms::owner_all);
    }

    // Runs tools/run.sh with the stand-ins alone on PATH (and `more_path` after them), as the user
    // of that uid.
    Outcome run(int uid, const std::string& more_path = "") {
        const std::string command = "cd " + quoted(dir_.string()) + " && HOME=" + quoted(home().string()) +
                                    " PATH=" + quoted((dir_ / "bin").string() + more_path) + " LOG=log.txt FAKE_UID=" +
                                    std::to_string(uid) + " VEXMORO_JOBS=4 VEXMORO_BUILD_DIR=" +
                                    quoted((dir_ / "build").string()) + " /usr/bin/bash tools/run.sh --mode x" +
                                    " > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        Outcome o;
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.out = read_text(dir_ / "out.txt");
        o.err = read_text(dir_ / "err.txt");
        return o;
    }
    std::string log() { return read_text(dir_ / "log.txt"); }
    fs::path home() const { return dir_ / "home"; }
    fs::path command() const { return home() / ".local" / "bin" / "vexmoro_api"; }
    // What run.sh says after building when it made the command and the folder is not on PATH.
    std::string command_made() const {
        return "run: the command vexmoro_api now runs " + (dir_ / "build" / "vexmoro_api").string() + "\n" +
               not_on_path();
    }
    std::string not_on_path() const {
        return "run: " + (home() / ".local" / "bin").string() +
               " is not on PATH yet, so the command vexmoro_api is not found: log out and in again (Debian's "
               "~/.profile adds the folder once it exists), or type " +
               command().string() + "\n";
    }
    std::string built_and_started() {
        const std::string build = (dir_ / "build").string();
        return "cmake -S " + dir_.string() + " -B " + build + " -DCMAKE_BUILD_TYPE=RelWithDebInfo\n" +
               "cmake --build " + build + " -j 4 --target vexmoro_api --target record_pose_samples\n" +
               "vexmoro_api --mode x\n";
    }

    fs::path dir_;
};

TEST_F(RunScript, AsANormalUserSetupInstallsThroughSudoAndSaysSo) {
    const Outcome o = run(1000);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "setup: installing zenity\n"
                     "setup: not running as root: installing with sudo, which may ask for your password\n" +
                         command_made());
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(log(), "sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq\n"
                     "apt-get update -qq (noninteractive)\n"
                     "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends zenity\n"
                     "apt-get install -y -qq --no-install-recommends zenity (noninteractive)\n" +
                         built_and_started());
}

TEST_F(RunScript, AsRootSetupInstallsDirectly) {
    fs::remove(dir_ / "bin" / "sudo");
    const Outcome o = run(0);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "setup: installing zenity\n" + command_made());
    EXPECT_EQ(log(), "apt-get update -qq (noninteractive)\n"
                     "apt-get install -y -qq --no-install-recommends zenity (noninteractive)\n" +
                         built_and_started());
}

TEST_F(RunScript, WithoutRootOrSudoItStopsWithOneLineAndInstallsNothing) {
    fs::remove(dir_ / "bin" / "sudo");
    const Outcome o = run(1000);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "setup: installing zenity\n");
    EXPECT_EQ(o.err, "setup: not running as root and sudo is missing: install the packages above as root, then run "
                     "this again\n");
    EXPECT_EQ(log(), "");
    EXPECT_FALSE(fs::exists(fs::symlink_status(command())));
}

// The command is a link to the built program, which finds its data folder from its real place;
// a second run leaves a link that is right alone and says nothing more of it once the folder is
// on PATH, and a file of the user's own of that name is never replaced.
TEST_F(RunScript, TheCommandVexmoroApiIsTheUsersOwnAndRunsTheBuiltProgram) {
    fs::remove(dir_ / "bin" / "sudo");
    ASSERT_EQ(run(0).status, 0);
    ASSERT_TRUE(fs::is_symlink(command()));
    EXPECT_EQ(fs::read_symlink(command()), dir_ / "build" / "vexmoro_api");
    fs::remove(dir_ / "log.txt");
    EXPECT_EQ(std::system(("LOG=" + quoted((dir_ / "log.txt").string()) + " " + quoted(command().string()) +
                           " --list-modes").c_str()),
              0);
    EXPECT_EQ(log(), "vexmoro_api --list-modes\n") << "the link runs the built program";

    const Outcome again = run(0, ":" + (home() / ".local" / "bin").string());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "setup: installing zenity\n") << "nothing to say: the command is there and found";

    fs::remove(command());
    write(command(), "#!/bin/sh\necho mine\n");
    const Outcome own = run(0);
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_FALSE(fs::is_symlink(command()));
    EXPECT_EQ(read_text(command()), "#!/bin/sh\necho mine\n");
    EXPECT_EQ(own.err, "run: " + command().string() + " is a file of its own, left as it is: the command vexmoro_api "
                       "may run another program than " + (dir_ / "build" / "vexmoro_api").string() + "\n");
    EXPECT_EQ(own.out, "setup: installing zenity\n" + not_on_path());
}

// Every command that help.txt, the README, --help and the program's own closing line of
// record-gesture tell a person to type names a program that is there after the run script: the
// user's command vexmoro_api, a program it built, or one of the scripts. (The tests' and
// benchmarks' programs, which the README says tools/test.sh builds, are not among them.)
TEST_F(RunScript, EveryCommandTheTextsGiveIsThereAfterTheRun) {
    fs::remove(dir_ / "bin" / "sudo");
    ASSERT_EQ(run(0).status, 0);
    const std::string built = log();
    const fs::path source = VEXMORO_SOURCE_DIR;
    const std::pair<std::string, std::string> texts[] = {
        {"help.txt", read_text(source / "help.txt")},
        {"README.md", read_text(source / "README.md")},
        {"--help", help_text()},
        {"record-gesture", std::string(kProgramName) + " --mode customize"},
    };
    const std::regex program(R"((?:^|[\s"`(])((?:~/\.local/bin/|build/)?vexmoro_api|build/record_pose_samples|bash tools/[\w.]+)(?=[\s"`)]|$))");
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        int commands = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), program); it != std::sregex_iterator(); ++it) {
            const std::string word = (*it)[1];
            ++commands;
            if (word == "vexmoro_api" || word == "~/.local/bin/vexmoro_api") {
                EXPECT_TRUE(fs::is_symlink(command())) << word;
            } else if (word.rfind("build/", 0) == 0) {
                EXPECT_NE(built.find("--target " + word.substr(6)), std::string::npos) << word << " is not built";
            } else {
                EXPECT_TRUE(fs::is_regular_file(source / word.substr(5))) << word;
            }
        }
        EXPECT_GE(commands, 1);
    }
    EXPECT_EQ(std::string(kProgramName), command().filename().string()) << "the program's lines name the command";
}

}  // namespace
}  // namespace vexmoro::testing
