// The program itself, run as a user would, on a copy of the data folder: how it ends on bad data
// (message, exit status, untouched files) and that closing its window stops it cleanly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/kernel_calls.hpp"
#include "platform/uinput_device.hpp"
#include "support/data_root.hpp"

using vexmoro::Value;
using vexmoro::ValueMap;
using vexmoro::testing::ScopedDataRoot;

namespace {

std::string program() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vexmoro_api").string();
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::map<std::string, std::string> data_files(const ScopedDataRoot& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(root.data_dir())) {
        if (entry.path().extension() == ".json") files[entry.path().filename().string()] = read_text(entry.path());
    }
    return files;
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program on `root` with a time limit; `while_running` (a shell snippet) runs beside it.
Outcome run_program(const ScopedDataRoot& root, const std::string& while_running = "") {
    const std::string dir = root.root();
    const std::string script =
        "cd " + quoted(dir) + " && { VEXMORO_ROOT=" + quoted(dir) + " timeout -k 5 60 " + quoted(program()) +
        " > out.txt 2> err.txt; echo $? > status.txt; } & pid=$!; " + while_running + " wait $pid";
    std::ofstream(dir + "/run.sh") << script << "\n";
    std::system(("bash " + quoted(dir + "/run.sh")).c_str());
    Outcome o;
    o.out = read_text(dir + "/out.txt");
    o.err = read_text(dir + "/err.txt");
    std::string status = read_text(dir + "/status.txt");
    if (!status.empty()) o.status = std::stoi(status);
    return o;
}

bool have_display() { return std::getenv("DISPLAY") != nullptr && std::system("xdpyinfo > /dev/null 2>&1") == 0; }

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_display()) GTEST_SKIP() << "needs an X display (tools/test.sh starts one)";
        root_.set_config("general/view/window_name", Value(window_name_));
        // A mode without events, so the run does not depend on any capability's handlers.
        root_.set("mode_controller.json", "modes/empty", Value::list());
        root_.set("mode_controller.json", "iteration_order/empty", Value("empty"));
        root_.set("mode_controller.json", "current_mode", Value("empty"));
    }
    void use_event(const std::string& entry_json) {
        root_.write_file("events.json", "{\"probe\": " + entry_json + "}");
        root_.set("mode_controller.json", "modes/empty", Value::list({Value("probe")}));
    }

    ScopedDataRoot root_;
    const std::string window_name_ = "Vexmoro program test " + std::to_string(::getpid());
};

TEST_F(ProgramTest, BadDataStopsWithTheMessageAndChangesNoFile) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string message;  // the last line on stderr begins with it
        bool started;         // whether the failure comes after the system started
    } cases[] = {
        {"broken events.json", [&] { root_.write_file("events.json", "{\"probe\": {\"type\": "); }, "ValueError: ",
         false},
        {"unknown event type",
         [&] { use_event(R"({"type": "NoSuchEvent", "args": {}, "triggers": {}, "bodypart_names_to_type": {}})"); },
         "RuntimeError: ('Attempt to get an undefined event :', 'NoSuchEvent')", true},
        {"unknown handler",
         [&] {
             use_event(R"({"type": "SmilingEvent", "args": {}, "triggers": {"smile": ["NoSuchHandler", "click"]},
                           "bodypart_names_to_type": {"head": "head"}})");
         },
         "RuntimeError: ('Attempt to get an undefined event handler:', 'NoSuchHandler')", true},
        {"unknown function",
         [&] {
             use_event(R"({"type": "SmilingEvent", "args": {}, "triggers": {"click": ["AOIMouse", "no_such"]},
                           "bodypart_names_to_type": {"head": "head"}})");
         },
         "RuntimeError: Attempt to get an undefined event handler function:no_such from AOIMouse", true},
        {"unknown argument",
         [&] { use_event(R"({"type": "SmilingEvent", "args": {"speed": 1}, "triggers": {}, "bodypart_names_to_type": {}})"); },
         "TypeError: SmilingEvent.__init__() got an unexpected keyword argument 'speed'", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const auto before = data_files(root_);
        Outcome o = run_program(root_);
        EXPECT_NE(o.status, 0);
        EXPECT_NE(o.status, 124) << "timed out";
        EXPECT_NE(o.err.find("\n" + c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.out.find("VX Exception Stopped") != std::string::npos, c.started) << o.out;
        EXPECT_EQ(o.out.find("VX Stopped"), std::string::npos) << o.out;
        EXPECT_EQ(data_files(root_), before);
        root_.write_file("events.json", "{}");
        root_.set("mode_controller.json", "modes/empty", Value::list());
    }
}

// Waits for the window, then presses Esc in it (closing it through the window manager if the key
// does not reach it).
std::string press_escape_in(const std::string& window_name) {
    return "for i in $(seq 300); do w=$(xdotool search --name " + quoted(window_name) +
           " 2>/dev/null | head -1); [ -n \"$w\" ] && break; sleep 0.1; done; "
           "sleep 1; xdotool windowactivate --sync $w key Escape 2>/dev/null; sleep 2; "
           "kill -0 $pid 2>/dev/null && wmctrl -c " + quoted(window_name) + "; ";
}

TEST_F(ProgramTest, ClosingTheWindowEndsTheProgramNormally) {
    Outcome o = run_program(root_, press_escape_in(window_name_));
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("closing\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("VX Stopped\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("VX Exception Stopped"), std::string::npos) << o.out;
    // The game controller is there exactly where /dev/uinput can be written.
    vexmoro::platform::SystemKernelCalls kernel;
    EXPECT_EQ(o.out.find("ViGEmBus is not installed on machine\n") == std::string::npos,
              vexmoro::platform::probe_uinput(kernel).usable)
        << o.out;
}

}  // namespace

namespace {

// The shipped data folder as it is (its first mode uses the face model that setup installs).
TEST(ShippedProgram, StartsInTheShippedModeAndEndsWhenTheWindowCloses) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (tools/test.sh starts one)";
    ScopedDataRoot root;
    const std::string window_name = "Vexmoro shipped test " + std::to_string(::getpid());
    root.set_config("general/view/window_name", Value(window_name));
    const auto before = data_files(root);
    Outcome o = run_program(root, press_escape_in(window_name));
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("VX Stopped\n"), std::string::npos) << o.out;
    // Stopping saves the configuration as it was; the mode file keeps the mode it started in.
    EXPECT_EQ(data_files(root), before);
}

}  // namespace
