// The first run with a person's own data folder takes over what they changed in the checkout's
// data folder. It moves regular files and leaves everything else the person made where it is:
// links (a models folder linked from elsewhere), folders of links, FIFOs and sockets, and what git
// ignores.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "checkout_changes.hpp"
#include "support/program_runner.hpp"
#include "support/temp_folder.hpp"

namespace vexmoro {
namespace {

namespace fs = std::filesystem;
using testing::read_text;

int git(const std::string& root, const std::string& arguments) {
    return std::system(("git -C '" + root + "' -c user.name=T -c user.email=t@example.org " + arguments + " >/dev/null 2>&1")
                           .c_str());
}

void make_socket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
}

class CheckoutTakeover : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(data_);
        // The project's own ignore rules: the models folder is ignored only as a folder.
        std::ofstream(root_ + "/.gitignore") << "/data/ml_models/\n__pycache__/\n";
        std::ofstream(data_ + "/config.json") << R"({"camera": 0})";
        std::ofstream(data_ + "/events.json") << "{}";
        ASSERT_EQ(git(root_, "init -q"), 0);
        ASSERT_EQ(git(root_, "add -A"), 0);
        ASSERT_EQ(git(root_, "commit -qm shipped"), 0);
        fs::create_directories(models_);
        std::ofstream(models_ + "/network.onnx") << "weights";
    }

    bool is_link(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }

    testing::TempFolder folder_{"vexmoro-checkout"};
    const std::string root_ = folder_.path() + "/checkout";
    const std::string data_ = root_ + "/data";
    const std::string user_ = folder_.path() + "/home/vexmoro";
    const std::string models_ = folder_.path() + "/models";
};

TEST_F(CheckoutTakeover, RegularFilesMoveAndEverythingElseStaysWhereItIs) {
    std::ofstream(data_ + "/config.json") << R"({"camera": 2})";    // changed: moved
    std::ofstream(data_ + "/notes.txt") << "mine";                  // the person's own: moved
    fs::create_directory_symlink(models_, data_ + "/ml_models");    // a models folder linked in
    fs::create_directories(data_ + "/links");                       // a folder of links
    fs::create_symlink(models_ + "/network.onnx", data_ + "/links/network.onnx");
    fs::create_symlink("/nowhere", data_ + "/links/dangling");
    fs::remove(data_ + "/events.json");                              // a shipped file made a link
    fs::create_symlink(models_ + "/network.onnx", data_ + "/events.json");
    ASSERT_EQ(::mkfifo((data_ + "/pipe").c_str(), 0600), 0);
    make_socket(data_ + "/socket");
    fs::create_directories(data_ + "/__pycache__");                  // what git ignores
    std::ofstream(data_ + "/__pycache__/x.pyc") << "cache";

    std::ostringstream notice;
    keep_checkout_changes(user_, data_, git_history(root_).get(), notice);

    EXPECT_EQ(notice.str(),
              "Your changes to the data folder " + data_ + " (config.json, notes.txt) are kept in " + user_ +
                  " from now on; the data folder is as shipped again, so that an update (git pull) can change it\n"
                  "These stay where they are in the data folder " + data_ + ", as only regular files are taken over "
                  "into " + user_ + ": events.json (a symbolic link), links/dangling (a symbolic link), "
                  "links/network.onnx (a symbolic link), ml_models (a symbolic link)\n");
    EXPECT_EQ(read_text(user_ + "/config.json"), R"({"camera": 2})");
    EXPECT_EQ(read_text(user_ + "/.shipped/config.json"), R"({"camera": 0})");
    EXPECT_EQ(read_text(data_ + "/config.json"), R"({"camera": 0})");
    EXPECT_EQ(read_text(user_ + "/notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(data_ + "/notes.txt"));
    // Nothing else is removed or changed.
    EXPECT_TRUE(is_link(data_ + "/ml_models"));
    EXPECT_EQ(read_text(data_ + "/ml_models/network.onnx"), "weights");
    EXPECT_TRUE(is_link(data_ + "/links/network.onnx"));
    EXPECT_TRUE(is_link(data_ + "/links/dangling"));
    EXPECT_TRUE(is_link(data_ + "/events.json"));
    EXPECT_TRUE(fs::is_fifo(data_ + "/pipe"));
    EXPECT_TRUE(fs::is_socket(data_ + "/socket"));
    EXPECT_EQ(read_text(data_ + "/__pycache__/x.pyc"), "cache");
    for (const char* left : {"ml_models", "links", "events.json", "pipe", "socket", "__pycache__"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(user_ + "/" + left))) << left;
}

}  // namespace
}  // namespace vexmoro
