// The program itself, run as a user would, on a copy of the data folder: how it ends on bad data
// (message, exit status, untouched files) and that closing its window stops it cleanly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/kernel_calls.hpp"
#include "platform/uinput_device.hpp"
#include "support/program_runner.hpp"
#include "support/data_root.hpp"

using namespace vexmoro::testing;
using vexmoro::Value;
using vexmoro::ValueMap;

namespace {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_display()) GTEST_SKIP() << "needs an X display (tools/test.sh starts one)";
        start_in_an_empty_mode(root_, window_name_);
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
         "RuntimeError: " + root_.file("events.json") + ": probe/type: ('Attempt to get an undefined event :', 'NoSuchEvent')",
         true},
        {"unknown handler",
         [&] {
             use_event(R"({"type": "SmilingEvent", "args": {}, "triggers": {"smile": ["NoSuchHandler", "click"]},
                           "bodypart_names_to_type": {"head": "head"}})");
         },
         "RuntimeError: " + root_.file("events.json") +
             ": probe/triggers/smile: ('Attempt to get an undefined event handler:', 'NoSuchHandler')",
         true},
        {"unknown function",
         [&] {
             use_event(R"({"type": "SmilingEvent", "args": {}, "triggers": {"click": ["AOIMouse", "no_such"]},
                           "bodypart_names_to_type": {"head": "head"}})");
         },
         "RuntimeError: " + root_.file("events.json") +
             ": probe/triggers/click: Attempt to get an undefined event handler function:no_such from AOIMouse",
         true},
        {"unknown argument",
         [&] { use_event(R"({"type": "SmilingEvent", "args": {"speed": 1}, "triggers": {}, "bodypart_names_to_type": {}})"); },
         "TypeError: " + root_.file("events.json") + ": probe/args: SmilingEvent.__init__() got an unexpected keyword argument 'speed'",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const auto before = json_files(root_);
        Outcome o = run_program(root_);
        EXPECT_NE(o.status, 0);
        EXPECT_NE(o.status, 124) << "timed out";
        EXPECT_NE(("\n" + o.err).find("\n" + c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.out.find("VX Exception Stopped") != std::string::npos, c.started) << o.out;
        EXPECT_EQ(o.out.find("VX Stopped"), std::string::npos) << o.out;
        EXPECT_EQ(json_files(root_), before);
        root_.write_file("events.json", "{}");
        root_.set("mode_controller.json", "modes/empty", Value::list());
    }
}

TEST_F(ProgramTest, ClosingTheWindowEndsTheProgramNormally) {
    Outcome o = run_program(root_, press_escape_in(window_name_));
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("closing\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("VX Stopped\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("VX Exception Stopped"), std::string::npos) << o.out;
    // The game controller is there exactly where /dev/uinput can be written; the line that says it
    // is not goes on with the cause on this system.
    vexmoro::platform::SystemKernelCalls kernel;
    EXPECT_EQ(o.out.find("ViGEmBus is not installed on machine; ") == std::string::npos,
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
    const auto before = json_files(root);
    Outcome o = run_program(root, press_escape_in(window_name));
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("VX Stopped\n"), std::string::npos) << o.out;
    // Stopping saves the configuration as it was; the mode file keeps the mode it started in.
    EXPECT_EQ(json_files(root), before);
}

}  // namespace
