// The program's command line as a user meets it, on the built program: help and version, every
// kind of line it cannot follow (the exact message, exit status 2, no file changed), the list of
// modes, and a data folder chosen on the command line.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel_calls.hpp"
#include "platform/uinput_device.hpp"
#include "support/data_root.hpp"
#include "support/program_process.hpp"

// Last: Xlib's macros clash with names above.
#include "platform/private_x_server.hpp"

namespace vexmoro {
namespace {

namespace fs = std::filesystem;
using testing::ProgramEnd;
using testing::ScopedDataRoot;
using testing::run_program_with;

// Every entry under the data folder, with the text of each JSON file: what "no file changed" means.
std::map<std::string, std::string> data_folder(const ScopedDataRoot& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root.data_dir())) {
        const std::string name = fs::relative(entry.path(), root.data_dir()).string();
        entries[name] = entry.path().extension() == ".json" && !entry.is_symlink()
                            ? testing::read_text(entry.path())
                            : std::string(entry.is_directory() ? "folder" : "file");
    }
    return entries;
}

// The modes of a data folder's mode file, in its order, with their labels.
std::vector<std::pair<std::string, std::string>> modes_of(const ScopedDataRoot& root) {
    const Value document = root.read_json("mode_controller.json");
    std::vector<std::pair<std::string, std::string>> modes;
    for (const auto& [name, events] : document["modes"].as_map()) {
        const Value* label = document["mode_labels"].as_map().find(name);
        modes.emplace_back(name, label ? label->as_text() : name);
    }
    return modes;
}

// What a shell command prints on standard output.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

std::string usage(const std::string& reason) {
    return "vexmoro_api: " + reason + "\nTry 'vexmoro_api --help' for more information.\n";
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
    ScopedDataRoot root;
    const auto before = data_folder(root);
    // Help answers wherever it stands, before anything after it is looked at.
    for (const std::vector<std::string>& line : {std::vector<std::string>{"--help"}, {"-h"}, {"calibrate", "--help"},
                                                 {"record-gesture", "--name", "x", "--help", "--frobnicate"}}) {
        SCOPED_TRACE(line.front());
        const ProgramEnd end = run_program_with(line);
        EXPECT_TRUE(end.exited_with(0)) << end.how() << end.err;
        EXPECT_EQ(end.out.find("Exception"), std::string::npos) << end.out;
        EXPECT_EQ(end.out.rfind("Usage: vexmoro_api ", 0), 0u) << end.out;
        // Every option and command the program takes is explained.
        for (const char* word : {"--mode", "--list-modes", "--camera", "--video", "--hidden", "--data", "--help",
                                 "--version", "calibrate hand", "calibrate body", "calibrate eye", "record-gesture",
                                 "--name", "--phrase", "--action", "--hand", "--focus", "--angle-changes",
                                 "--event-type", "SIGTERM", "Exit status"}) {
            EXPECT_NE(end.out.find(word), std::string::npos) << word;
        }
    }
    // The version, and the commit the program was built from when it was built in a git checkout.
    const ProgramEnd version = run_program_with({"--version"});
    EXPECT_TRUE(version.exited_with(0)) << version.how();
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(version.out, parts,
                                 std::regex("vexmoro_api [0-9]+\\.[0-9]+\\.[0-9]+(?: \\(commit ([0-9a-f]{12})"
                                            "(?:, with local changes)?\\))?\n")))
        << version.out;
    const std::string head = output_of("git -C '" VEXMORO_SOURCE_DIR "' rev-parse --short=12 HEAD 2>/dev/null");
    if (!head.empty()) {
        EXPECT_EQ(parts[1].str() + "\n", head) << version.out;
    }
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(data_folder(root), before);
}

TEST(CommandLine, ALineItCannotFollowIsRefusedWithExitStatusTwoAndChangesNothing) {
    ScopedDataRoot root;
    const std::string folder = root.root();
    const std::string text_file = folder + "/notes.avi";
    std::ofstream(text_file) << "not a video\n";
    // A readable video, so that only the combination is at fault.
    const std::string video = std::string(VEXMORO_FIXTURES) + "/customize/still.avi";
    std::string mode_names;
    for (const auto& [name, label] : modes_of(root)) mode_names += (mode_names.empty() ? "" : ", ") + name;
    const std::vector<std::string> gesture = {"record-gesture", "--video", video, "--name", "n", "--phrase", "p"};
    auto with = [](std::vector<std::string> line, const std::vector<std::string>& more) {
        line.insert(line.end(), more.begin(), more.end());
        return line;
    };

    const struct Case {
        std::vector<std::string> line;
        std::string reason;
    } cases[] = {
        {{"--frobnicate"}, "unrecognized option '--frobnicate'"},
        {{"-x"}, "unrecognized option '-x'"},
        {{"--mode"}, "option '--mode' requires an argument"},
        {{"--hidden=yes"}, "option '--hidden' doesn't allow an argument"},
        {{"--hidden", "--hidden"}, "option '--hidden' given more than once"},
        {{"--camera", "x"}, "--camera: 'x' is not a camera number (0 to 9)"},
        // What a terminal would act on is shown escaped: one reason, one line.
        {{"--camera", "\x1b[2J7\n"}, "--camera: '\\x1b[2J7\\n' is not a camera number (0 to 9)"},
        {{"--mode", "next\u0085line"}, "unknown mode 'next\\x85line'\nThe modes are: " + mode_names +
                                          " (vexmoro_api --list-modes says what each does)."},
        {{"dance\r"}, "unknown command 'dance\\r'"},
        // Beyond ASCII: an 8-bit CSI, a right-to-left override, bytes that are no UTF-8.
        {{"--\xff\xfe"}, "unrecognized option '--\\xff\\xfe'"},
        {{"--camera", "\x9b" "2J\xe2\x80\xae"}, "--camera: '\\x9b2J\\u202e' is not a camera number (0 to 9)"},
        {{"--camera=10"}, "--camera: '10' is not a camera number (0 to 9)"},
        {{"--camera", "1", "--video", video}, "--camera and --video cannot be used together"},
        {{"dance"}, "unknown command 'dance'"},
        {{"--", "--mode"}, "unknown command '--mode'"},
        {{"calibrate"}, "calibrate: missing what to calibrate (hand, body or eye)"},
        {{"calibrate", "nose"}, "calibrate: cannot calibrate 'nose' (hand, body or eye)"},
        {{"calibrate", "hand", "again"}, "unexpected argument 'again'"},
        {{"calibrate", "body", "--mode", "body_keys"}, "option '--mode' cannot be used with calibrate"},
        {{"record-gesture", "--hidden"}, "option '--hidden' cannot be used with record-gesture"},
        {{"--phrase", "next please"}, "option '--phrase' is for record-gesture"},
        {{"record-gesture", "--name", "n"}, "record-gesture: --video or --camera is required"},
        {with(gesture, {"--action", "Right", "--seconds", "2"}), "record-gesture: --seconds is for recording from --camera"},
        {{"record-gesture", "--camera", "0", "--seconds", "0.5"}, "--seconds: '0.5' is not a number of seconds from 1 to 30"},
        {{"record-gesture", "--camera", "0", "--seconds", "2s"}, "--seconds: '2s' is not a number of seconds from 1 to 30"},
        {with(gesture, {"--camera", "0", "--action", "Right"}), "--camera and --video cannot be used together"},
        {{"--seconds", "3"}, "option '--seconds' is for record-gesture"},
        {gesture, "record-gesture: --action is required"},
        {with(gesture, {"--action", "left"}),
         "record-gesture: --action must be one of Double Click, Zoom, Scroll, Point, Up, Down, Right, Left, Delete, "
         "not 'left'"},
        {with(gesture, {"--action", "Right", "--hand", "Middle"}),
         "record-gesture: --hand must be Left, Right or Both, not 'Middle'"},
        {{"--list-modes", "--mode", "idle"}, "option '--mode' cannot be used with --list-modes"},
        {{"--mode", "no_such_mode"},
         "unknown mode 'no_such_mode'\nThe modes are: " + mode_names + " (vexmoro_api --list-modes says what each does)."},
        {{"--video", "/nonexistent/walk.avi"}, "--video: cannot play '/nonexistent/walk.avi': No such file or directory"},
        {{"calibrate", "hand", "--video", folder}, "--video: cannot play '" + folder + "': not a regular file"},
        {{"--video", text_file}, "--video: cannot play '" + text_file + "': no video frame can be read from it"},
        {{"--data", "/nonexistent"}, "--data: '/nonexistent' is not a folder"},
    };
    const auto before = data_folder(root);
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& word : c.line) shown += word + " ";
        SCOPED_TRACE(shown);
        const ProgramEnd end = run_program_with(c.line, {}, 60);
        EXPECT_TRUE(end.exited_with(2)) << end.how() << "\n" << end.out << end.err;
        EXPECT_EQ(end.err, usage(c.reason));
        EXPECT_EQ(end.out, "");
        EXPECT_EQ(data_folder(root), before);
    }
}

TEST(CommandLine, ListModesShowsEveryModeWithItsLabel) {
    ScopedDataRoot root;
    const auto before = data_folder(root);
    const ProgramEnd end = run_program_with({"--list-modes"});
    EXPECT_TRUE(end.exited_with(0)) << end.how() << end.err;
    EXPECT_EQ(end.out.find("Exception"), std::string::npos) << end.out;
    std::vector<std::pair<std::string, std::string>> listed;
    std::istringstream lines(end.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t gap = line.find("  ");
        ASSERT_NE(gap, std::string::npos) << line;
        listed.emplace_back(line.substr(0, gap), line.substr(line.find_first_not_of(' ', gap)));
    }
    const auto shipped = modes_of(root);
    EXPECT_EQ(listed, shipped);
    EXPECT_GE(shipped.size(), 20u);
    EXPECT_EQ(data_folder(root), before);
}

// Names and labels from the mode file reach the terminal escaped: a label with an escape
// sequence or a line break is one line that changes nothing on the screen.
TEST(CommandLine, ModeNamesAndLabelsFromTheDataFolderAreShownEscaped) {
    ScopedDataRoot root;
    root.set("mode_controller.json", "modes/odd\x1b[2J", Value::list());
    root.set("mode_controller.json", "mode_labels/odd\x1b[2J", Value("Red\x1b[31m\nlabel\xe2\x80\xae"));
    const ProgramEnd listed = run_program_with({"--list-modes"});
    EXPECT_TRUE(listed.exited_with(0)) << listed.how() << listed.err;
    EXPECT_NE(listed.out.find("\nodd\\x1b[2J  "), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("  Red\\x1b[31m\\nlabel\\u202e\n"), std::string::npos) << listed.out;
    const ProgramEnd unknown = run_program_with({"--mode", "absent"});
    EXPECT_TRUE(unknown.exited_with(2)) << unknown.how();
    EXPECT_NE(unknown.err.find(", odd\\x1b[2J"), std::string::npos) << unknown.err;
    for (const std::string* text : {&listed.out, &unknown.err}) EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
}

TEST(CommandLine, TheDataFolderCanBeChosenAndNeedNotBeCalledData) {
    // Two data folders: one of another name chosen with --data, and the one the environment names
    // (made last, so the environment names it).
    ScopedDataRoot other;
    ScopedDataRoot root;
    other.set("mode_controller.json", "modes/only_here", Value::list());
    other.set("mode_controller.json", "mode_labels/only_here", Value("A mode of the other folder"));
    const std::string chosen = other.root() + "/my settings";
    fs::rename(other.data_dir(), chosen);

    const ProgramEnd listed = run_program_with({"--list-modes", "--data", chosen});
    EXPECT_TRUE(listed.exited_with(0)) << listed.how() << listed.err;
    EXPECT_NE(listed.out.find("\nonly_here  "), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("A mode of the other folder\n"), std::string::npos) << listed.out;

    const ProgramEnd plain = run_program_with({"--list-modes"});
    EXPECT_EQ(plain.out.find("only_here"), std::string::npos) << plain.out;
    // A mode of the chosen folder is known to --mode there, and unknown in the other one.
    const ProgramEnd refused = run_program_with({"--mode", "only_here", "--hidden"});
    EXPECT_TRUE(refused.exited_with(2)) << refused.how();
    EXPECT_EQ(refused.err.rfind("vexmoro_api: unknown mode 'only_here'\n", 0), 0u) << refused.err;
    fs::rename(chosen, other.data_dir());
}

// No camera answers here: a camera chosen on the command line that delivers nothing is used for
// this run (the window lists the cameras found) and not stored.
TEST(CommandLine, ACameraThatDeliversNothingIsNotStored) {
    ScopedDataRoot root;
    const std::string config = root.read_file("config.json");
    ASSERT_NE(root.read_json("config.json")["general"]["camera"]["camera_nr"], Value(7));
    testing::PrivateXServer x;
    ASSERT_TRUE(x.ok()) << "needs Xvfb";
    testing::ProgramProcess program({"--camera", "7", "--mode", "idle", "--hidden"}, {{"DISPLAY", x.name()}});
    const bool started = program.wait_for([&] { return program.out().find("Detected sources") != std::string::npos; }, 60);
    program.send(SIGTERM);
    const ProgramEnd end = program.wait(60);
    ASSERT_TRUE(started) << end.how() << "\n" << end.out << end.err;
    EXPECT_NE(end.out.find("Error: could not read camera at startup."), std::string::npos) << end.out;
    EXPECT_TRUE(end.killed_by(SIGTERM)) << end.how() << "\n" << end.out << end.err;
    EXPECT_EQ(root.read_file("config.json"), config);
}

// A mode chosen on the command line that cannot be used on this machine is not stored: the program
// starts in the mode after it, as it does when such a mode was stored before.
TEST(CommandLine, AModeThatCannotBeUsedHereIsNotStored) {
    platform::SystemKernelCalls kernel;
    if (platform::probe_uinput(kernel).usable) GTEST_SKIP() << "the game controller can be used here";
    ScopedDataRoot root;
    root.set_config("modules/speech/enabled", Value(false));
    const Value stored_before = root.read_json("mode_controller.json")["current_mode"];
    ASSERT_NE(stored_before, Value("joystick"));
    testing::PrivateXServer x;
    ASSERT_TRUE(x.ok()) << "needs Xvfb";
    testing::ProgramProcess program({"--mode", "joystick", "--hidden"}, {{"DISPLAY", x.name()}});
    // What a person can act on, not the names of the Windows driver and of the handler class.
    const std::string refused = "The mode joystick cannot be used: no game controller can be made here: " +
                                platform::probe_uinput(kernel).reason + "; starting in hand_mouse\n";
    const bool started = program.wait_for([&] { return program.err().find(refused) != std::string::npos; }, 60);
    program.send(SIGTERM);
    const ProgramEnd end = program.wait(60);
    ASSERT_TRUE(started) << end.how() << "\n" << end.out << end.err;
    EXPECT_TRUE(end.killed_by(SIGTERM)) << end.how() << "\n" << end.out << end.err;
    EXPECT_EQ(root.read_json("mode_controller.json")["current_mode"], stored_before);
}

// An eye mode without the eye networks runs without the eye module; like a mode that cannot be
// used, it is not stored as the mode to start in.
TEST(CommandLine, AnEyeModeWithoutTheEyeNetworksIsUsedButNotStored) {
    ScopedDataRoot root;
    root.set_config("modules/speech/enabled", Value(false));
    fs::remove_all(root.file("ml_models/eye"));
    const Value stored_before = root.read_json("mode_controller.json")["current_mode"];
    ASSERT_NE(stored_before, Value("eye_gaze"));
    testing::PrivateXServer x;
    ASSERT_TRUE(x.ok()) << "needs Xvfb";
    testing::ProgramProcess program({"--mode", "eye_gaze", "--hidden"}, {{"DISPLAY", x.name()}});
    const std::string line =
        "The mode eye_gaze is in use but not stored for the next start: it runs without the module 'eye' here\n";
    const bool said = program.wait_for([&] { return program.err().find(line) != std::string::npos; }, 60);
    program.send(SIGTERM);
    const ProgramEnd end = program.wait(60);
    ASSERT_TRUE(said) << end.how() << "\n" << end.out << end.err;
    EXPECT_TRUE(end.killed_by(SIGTERM)) << end.how() << "\n" << end.out << end.err;
    EXPECT_EQ(root.read_json("mode_controller.json")["current_mode"], stored_before);
}

// A mode file that cannot be written takes nothing from the run: the mode chosen on the command
// line is used, one line names the file and what to do, the program runs on until it is stopped,
// and the file stays as it was.
TEST(CommandLine, AModeChosenWhileTheModeFileIsReadOnlyIsUsedButNotStored) {
    ScopedDataRoot root;
    root.set_config("modules/speech/enabled", Value(false));
    root.set("mode_controller.json", "modes/quiet", Value::list());
    root.set("mode_controller.json", "iteration_order/quiet", Value("quiet"));
    const std::string file = root.file("mode_controller.json");
    const std::string text = root.read_file("mode_controller.json");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    testing::PrivateXServer x;
    ASSERT_TRUE(x.ok()) << "needs Xvfb";
    testing::ProgramProcess program({"--mode", "quiet", "--hidden"}, {{"DISPLAY", x.name()}});
    const std::string line = "The mode quiet is in use but not stored for the next start: Cannot write " + file +
                             ": Permission denied (make the file writable: the next mode change is stored)\n";
    const bool said = program.wait_for([&] { return program.err().find(line) != std::string::npos; }, 60);
    // Frames go on after the line: the program is still there to be stopped a while later.
    if (said) std::this_thread::sleep_for(std::chrono::seconds(2));
    program.send(SIGTERM);
    const ProgramEnd end = program.wait(60);
    ASSERT_TRUE(said) << end.how() << "\n" << end.out << end.err;
    EXPECT_TRUE(end.killed_by(SIGTERM)) << end.how() << "\n" << end.out << end.err;
    EXPECT_NE(end.out.find("VX Stopped\n"), std::string::npos) << end.out;
    EXPECT_EQ(end.err.find("The mode quiet"), end.err.rfind("The mode quiet")) << "one line: " << end.err;
    EXPECT_EQ(end.out.find("Exception"), std::string::npos) << end.out;
    EXPECT_EQ(root.read_file("mode_controller.json"), text);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

}  // namespace
}  // namespace vexmoro
