// The README's first command, tools/run.sh, on a fresh machine: as a normal user setup installs
// through sudo and says so, as root (CI, containers) it installs directly, without either it stops
// with one line; and only the program is built before it starts. The system's commands are
// stand-ins that note their calls.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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
        for (const char* tool : {"grep", "dirname", "env", "bash"})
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

    // Runs tools/run.sh with the stand-ins alone on PATH, as the user of that uid.
    Outcome run(int uid) {
        const std::string command = "cd " + quoted(dir_.string()) + " && PATH=" + quoted((dir_ / "bin").string()) +
                                    " LOG=log.txt FAKE_UID=" + std::to_string(uid) + " VEXMORO_JOBS=4 VEXMORO_BUILD_DIR=" +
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
    std::string built_and_started() {
        const std::string build = (dir_ / "build").string();
        return "cmake -S " + dir_.string() + " -B " + build + " -DCMAKE_BUILD_TYPE=RelWithDebInfo\n" +
               "cmake --build " + build + " -j 4 --target vexmoro_api\n" + "vexmoro_api --mode x\n";
    }

    fs::path dir_;
};

TEST_F(RunScript, AsANormalUserSetupInstallsThroughSudoAndSaysSo) {
    const Outcome o = run(1000);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "setup: installing zenity\n"
                     "setup: not running as root: installing with sudo, which may ask for your password\n");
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
    EXPECT_EQ(o.out, "setup: installing zenity\n");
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
}

}  // namespace
}  // namespace vexmoro::testing
