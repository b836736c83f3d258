// The program run as a new user runs it, meeting what a fresh machine lacks: no X display, no
// camera, no help file, no /dev/uinput, no eye networks. Each is one clear line that says the cause
// and what to do, the program runs on, and no data file changes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel_calls.hpp"
#include "platform/uinput_device.hpp"
#include "support/data_root.hpp"
#include "support/program_process.hpp"
#include "support/program_runner.hpp"
// After the project headers: it brings Xlib, whose macros (None, Bool) clash with names there.
#include "support/x_typist.hpp"

// Last: X11 defines macros (None, Bool) that the project headers must not see.
#include <X11/keysym.h>

#include "platform/private_x_server.hpp"

namespace vexmoro::testing {
namespace {

namespace fs = std::filesystem;

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Lines that report a failure ("TypeError: ...") or come from a library rather than the program.
std::vector<std::string> foreign_lines(const std::string& err) {
    static const std::regex foreign("^([A-Z][A-Za-z]*(Error|Exception): |\\[ WARN|qt\\.).*");
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, foreign)) lines.push_back(line);
    return lines;
}

class FirstRun : public ::testing::Test {
protected:
    void SetUp() override {
        root_.set_config("general/view/window_name", Value(window_));
        // No camera answers here, and the probe stores what it found: nothing.
        root_.set_config("general/camera/suggested_sources", Value::list());
    }
    // Runs the program on the display until Esc in its window (or the window manager) closes it.
    Outcome run_until_closed() {
        before_ = json_files(root_);
        return run_program(root_, press_escape_in(window_));
    }
    void expect_ended_normally(const Outcome& o) {
        EXPECT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_NE(o.out.find("closing\nclose: window destroyed\n"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("VX Stopped\n"), std::string::npos) << o.out;
        EXPECT_EQ(foreign_lines(o.err), std::vector<std::string>{}) << o.err;
        EXPECT_EQ(json_files(root_), before_);
    }

    ScopedDataRoot root_;
    const std::string window_ = "Vexmoro first run " + std::to_string(::getpid());
    std::map<std::string, std::string> before_;
};

TEST_F(FirstRun, WithoutAnXDisplayItRunsOnWithoutItsWindowAndSaysSoOnce) {
    const std::string consequence =
        "): no preview window and no mouse, key, screen or clipboard access; the program runs on without them "
        "(start it in an X or XWayland session to have them; Ctrl+C stops it)\n";
    const std::pair<std::string, std::string> cases[] = {
        {"env -u DISPLAY", "No X display (DISPLAY is not set" + consequence},
        {"DISPLAY=:7777", "No X display (cannot open the display \":7777\"" + consequence},
    };
    for (const auto& [environment, line] : cases) {
        SCOPED_TRACE(environment);
        before_ = json_files(root_);
        // Ended by its time limit, as Ctrl+C would: until then it ran.
        const int status = start_program(root_, 8, environment).get();
        const std::string err = read_text(root_.root() + "/err.txt");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 124) << status << "\n" << err;
        EXPECT_EQ(occurrences(err, line), 1) << err;
        EXPECT_EQ(foreign_lines(err), std::vector<std::string>{}) << err;
        EXPECT_EQ(json_files(root_), before_);
    }
}

TEST_F(FirstRun, WithoutACameraTheProbeIsTheProgramsOwnLinesAndOneThatSaysWhatToDo) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (tools/test.sh starts one)";
    for (int i = 0; i < 10; ++i)
        if (fs::exists("/dev/video" + std::to_string(i))) GTEST_SKIP() << "this machine has a camera";
    const Outcome o = run_until_closed();
    expect_ended_normally(o);
    std::string probe = "Error: could not read camera at startup. Checking cameras...\n";
    for (int i = 9; i >= 0; --i) probe += "Unable to open:  " + std::to_string(i) + "\n";
    probe += "Detected sources:  set()\n";
    EXPECT_NE(o.out.find(probe), std::string::npos) << o.out;
    EXPECT_EQ(occurrences(o.err, "No camera answers at indexes 0 to 9: connect a camera; meanwhile the program runs "
                                 "on without one (voice commands still work)\n"),
              1)
        << o.err;
}

TEST_F(FirstRun, AskingForHelpWithoutTheHelpFileIsOneLineAndTheProgramRunsOn) {
    // The keys are typed into the focused window: a display of its own keeps them from other tests.
    ScopedPrivateDisplay own_display;
    Display* display = own_display.ok() ? XOpenDisplay(nullptr) : nullptr;
    if (!display) GTEST_SKIP() << "needs Xvfb and openbox";
    ASSERT_FALSE(fs::exists(root_.root() + "/help.txt"));
    ASSERT_FALSE(fs::exists("help.txt")) << "the working folder holds a help file";
    before_ = json_files(root_);
    ProgramProcess program({}, {{"VEXMORO_ROOT", root_.root()}});
    Window window = 0;
    ASSERT_TRUE(program.wait_for(
        [&] { return (window = find_window(display, DefaultRootWindow(display), window_.c_str())) != 0; }, 60))
        << program.out() << program.err();
    ASSERT_EQ(settle_focus(program, display, window), "");
    const std::string line = "Cannot open the help: there is no help.txt in the working folder or at " +
                             root_.root() + "/help.txt; put the help.txt that comes with Vexmoro there\n";
    // On a busy machine a key can still be lost: type again. Every question mark that arrives gives
    // one line, so there are at least one and at most as many as were typed.
    int typed = 0;
    bool answered = false;
    while (!answered && typed < 4) {
        press_keys(display, {XK_Shift_L, XK_question});
        ++typed;
        answered = program.wait_for([&] { return program.err().find(line) != std::string::npos; }, 5);
    }
    EXPECT_TRUE(answered) << program.err();
    press_keys(display, {XK_Escape});
    const ProgramEnd end = program.wait(30);
    EXPECT_TRUE(end.exited_with(0)) << end.how() << "\n" << end.out << end.err;
    expect_ended_normally({0, end.out, end.err});
    EXPECT_GE(occurrences(end.err, line), 1) << end.err;
    EXPECT_LE(occurrences(end.err, line), typed) << end.err;
    XCloseDisplay(display);
}

TEST_F(FirstRun, TheJoystickModeWithoutUinputNamesItsCauseAndStartsInTheNextMode) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (tools/test.sh starts one)";
    platform::SystemKernelCalls kernel;
    const platform::UinputAccess access = platform::probe_uinput(kernel);
    if (access.usable) GTEST_SKIP() << "/dev/uinput can be written here";
    root_.set("mode_controller.json", "current_mode", Value("joystick"));
    const Outcome o = run_until_closed();
    expect_ended_normally(o);
    const std::string cause = "no game controller can be made here: " + access.reason;
    EXPECT_EQ(occurrences(o.out, "ViGEmBus is not installed on machine; " + cause + "\n"), 1) << o.out;
    EXPECT_EQ(occurrences(o.err, "The mode joystick cannot be used: " + cause + "; starting in hand_mouse\n"), 1)
        << o.err;
}

TEST_F(FirstRun, AnEyeModeWithoutTheEyeNetworksNamesThemOnceAndRunsOn) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (tools/test.sh starts one)";
    fs::remove_all(root_.file("ml_models/eye"));
    root_.set("mode_controller.json", "current_mode", Value("eye_gaze"));
    const Outcome o = run_until_closed();
    expect_ended_normally(o);
    EXPECT_EQ(occurrences(o.err, "The module 'eye' is not available. The eye module needs these network files, which "
                                 "are missing:\n"),
              1)
        << o.out << o.err;
    EXPECT_EQ(occurrences(o.err, root_.file("ml_models/eye/intel/gaze-estimation-adas-0002/FP32/"
                                            "gaze-estimation-adas-0002.xml")),
              1)
        << o.err;
    EXPECT_EQ(occurrences(o.err, "\nThe eye networks listed above are missing: get them as the README's \"Eye "
                                 "networks\" says and put them there; until then the eye modes run without the eye "
                                 "module\n"),
              1)
        << o.err;
}

}  // namespace
}  // namespace vexmoro::testing
