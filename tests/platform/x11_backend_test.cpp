// The X11 back end against real X servers: private Xvfb instances, so the cursor, the monitor
// layout and the window manager are this test's own.
#include <gtest/gtest.h>
// X11's macros (None, Bool, ...) must come after GoogleTest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/platform.hpp"
#include "platform/process_shell.hpp"
#include "platform/uinput_screen_area.hpp"
#include "platform/x11_backend.hpp"
#include "platform/event_window.hpp"
#include "platform/private_x_server.hpp"
#include "support/scoped_env.hpp"

namespace vexmoro::platform {
namespace {

using testing::EventWindow;
using testing::PrivateXServer;

// Runs the X11 input, screen, clipboard and message box code against X servers that the tests
// start for themselves. Results are mostly checked from outside, through a second display
// connection or another program, so they show what the server holds and not what the code
// believes. Requests on two connections have no fixed order, so a test calls XSync on the sending
// one before it reads the pointer through the other. Where a window manager or another program has
// to react first, the test polls with a limit.
Point query_pointer(Display* d) {
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return {rx, ry};
}

class X11InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << "Xvfb did not start";
        // Pointer acceleration off, so relative motion is taken literally.
        server.run({"xset", "m", "1", "1"});
        connection = X11Connection::open(server.name().c_str());
        ASSERT_TRUE(connection);
        input = std::make_unique<X11Input>(connection);
        // A separate client connection: it sees the pointer, keys and window events as another
        // program would.
        probe = XOpenDisplay(server.name().c_str());
        ASSERT_TRUE(probe);
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early, and probe is still null then.
        if (probe) XCloseDisplay(probe);
    }

    // Declared first and so destroyed last, after the input object and the connection that use it.
    PrivateXServer server;
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<X11Input> input;
    Display* probe = nullptr;
};

TEST_F(X11InputTest, CursorLandsWhereItWasSent) {
    ASSERT_TRUE(input->set_cursor_pos(100, 200));
    // Waits until the server has handled the move; without it the probe's query could overtake the
    // request and read the old position.
    XSync(connection->display(), False);
    EXPECT_EQ(query_pointer(probe), (Point{100, 200}));
    EXPECT_EQ(input->get_cursor_pos(), (Point{100, 200}));

    // Absolute moves are normalised over the primary screen: x * 65536 / width + 1.
    input->send_one(InputRecord::mouse(960 * 65536 / 1920 + 1, 540 * 65536 / 1080 + 1, 0,
                                       MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE));
    XSync(connection->display(), False);
    // Both formulas give 32769, and 32769 * 1920 / 65536 is just above 960, so the added 1 does
    // not shift the pixel.
    EXPECT_EQ(query_pointer(probe), (Point{960, 540}));

    input->send_one(InputRecord::mouse(30, -20, 0, MOUSEEVENTF_MOVE));
    XSync(connection->display(), False);
    // Relative to the last position: 960 + 30 and 540 - 20. This holds because acceleration was
    // turned off in SetUp.
    EXPECT_EQ(query_pointer(probe), (Point{990, 520}));

    // Outside the screen the server keeps the cursor on it.
    input->set_cursor_pos(-50, 5000);
    XSync(connection->display(), False);
    EXPECT_EQ(query_pointer(probe), (Point{0, 1079}));
}

TEST_F(X11InputTest, ButtonsAndWheelReachAWindow) {
    EventWindow target(probe);
    // X delivers button events to the window under the pointer, so the pointer is placed before
    // anything is sent.
    input->set_cursor_pos(50, 50);
    // X has no wheel event of its own: a notch of 120 becomes a press and release of button 4
    // forward or button 5 back. So 240 gives two clicks, and the negative amount, stored unsigned,
    // must be read back as signed.
    const InputRecord records[] = {
        InputRecord::mouse(0, 0, 0, MOUSEEVENTF_LEFTDOWN),
        InputRecord::mouse(0, 0, 0, MOUSEEVENTF_LEFTUP),
        InputRecord::mouse(0, 0, 0, MOUSEEVENTF_RIGHTDOWN),
        InputRecord::mouse(0, 0, 0, MOUSEEVENTF_RIGHTUP),
        InputRecord::mouse(0, 0, 240, MOUSEEVENTF_WHEEL),                         // two notches forward
        InputRecord::mouse(0, 0, static_cast<uint32_t>(-120), MOUSEEVENTF_WHEEL),  // one back
        InputRecord::mouse(0, 0, 60, MOUSEEVENTF_WHEEL),                          // half a notch: held back
        InputRecord::mouse(0, 0, 60, MOUSEEVENTF_WHEEL),                          // ... completed here
        InputRecord::mouse(0, 0, 0, MOUSEEVENTF_WHEEL),
    };
    // The result counts records accepted, not events produced: the first half notch and the zero
    // wheel record count too.
    EXPECT_EQ(input->send_input(records), 9u);
    std::vector<std::string> expected{"press 1", "release 1", "press 3", "release 3", "press 4",
                                      "release 4", "press 4", "release 4", "press 5", "release 5",
                                      "press 4", "release 4"};
    // Asking for one event more than expected lets a surplus one show up and fail the comparison.
    EXPECT_EQ(target.collect(expected.size() + 1), expected);
}

TEST_F(X11InputTest, KeysByVirtualKeyScanCodeAndCharacterReachAWindow) {
    EventWindow target(probe);
    input->set_cursor_pos(50, 50);
    struct Case {
        InputRecord down;
        const char* keysym;
    };
    // The cases cover the three ways to name a key: by virtual key, by scan code and by character.
    // With the extended flag 0x48 is the arrow; without it, the same set-1 code belongs to the
    // keypad. The last two characters must work although the layout has no key for them.
    const Case cases[] = {
        {InputRecord::key(0x41, 0, 0), "a"},                                                      // virtual key 'A'
        {InputRecord::key(0x11, 0, 0), "Control_L"},                                              // VK_CONTROL
        {InputRecord::key(0x26, 0, 0), "Up"},                                                     // VK_UP
        {InputRecord::key(0x70, 0, 0), "F1"},                                                     // VK_F1
        {InputRecord::key(0, 16, KEYEVENTF_SCANCODE), "q"},                                       // set-1 make code
        {InputRecord::key(0, 0x48, KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY), "Up"},            // arrow, E0 form
        {InputRecord::key(0, 1234, KEYEVENTF_SCANCODE), "Insert"},                                // 1152 + 0x52
        {InputRecord::key(0, 0xE9, KEYEVENTF_UNICODE), "eacute"},                                 // on no US key
        {InputRecord::key(0, 0x20AC, KEYEVENTF_UNICODE), "U20AC"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        // The release is the same record with KEYUP added, so it has to resolve to the same key as
        // the press. Control is up again before the next case, where it would otherwise act as a
        // modifier.
        InputRecord up = c.down;
        up.ki.dwFlags |= KEYEVENTF_KEYUP;
        const InputRecord pair[] = {c.down, up};
        input->send_input(pair);
        expected.push_back(std::string("key ") + c.keysym);
        expected.push_back(std::string("keyup ") + c.keysym);
    }
    // A bare E0 prefix sends nothing.
    input->send_one(InputRecord::key(0, 0xE0, KEYEVENTF_SCANCODE));
    // The list has no entry for the bare prefix, so the one extra event asked for would reveal it.
    EXPECT_EQ(target.collect(expected.size() + 1), expected);
}

// A process ending without its stop sequence lets go: the keys and buttons it holds come up, those
// it released stay up, and a thread still sending presses nothing more (releases still go).
TEST_F(X11InputTest, LetGoReleasesWhatItHoldsAndPressesNothingMore) {
    EventWindow target(probe);
    input->set_cursor_pos(50, 50);
    // One key is released before let_go, so the test can tell releasing what is held from
    // releasing whatever was ever pressed.
    const InputRecord held[] = {
        InputRecord::key(0, 17, KEYEVENTF_SCANCODE),                       // w, held
        InputRecord::key(0, 30, KEYEVENTF_SCANCODE),                       // a, released at once
        InputRecord::key(0, 30, KEYEVENTF_SCANCODE | KEYEVENTF_KEYUP),
        InputRecord::mouse(0, 0, 0, MOUSEEVENTF_LEFTDOWN),                 // held
    };
    input->send_input(held);
    // Collecting these first leaves the next collection with just what let_go itself sends.
    EXPECT_EQ(target.collect(4), (std::vector<std::string>{"key w", "key a", "keyup a", "press 1"}));
    input->let_go();
    // Two releases are expected out of three asked for; a second release of "a" would appear as
    // the third.
    EXPECT_EQ(target.collect(3), (std::vector<std::string>{"keyup w", "release 1"}));
    const InputRecord later[] = {
        InputRecord::key(0, 17, KEYEVENTF_SCANCODE),
        InputRecord::mouse(0, 0, 0, MOUSEEVENTF_RIGHTDOWN),
        InputRecord::mouse(0, 0, 120, MOUSEEVENTF_WHEEL),
    };
    input->send_input(later);
    // The wheel is dropped as well, since on X it is a button press like the others.
    EXPECT_EQ(target.collect(1), std::vector<std::string>{});
    char keys[32] = {};
    // The server's own key state, one bit per key code: all 32 bytes at zero means that no key is
    // left down.
    XQueryKeymap(probe, keys);
    for (char byte : keys) EXPECT_EQ(byte, 0);
}

TEST(X11Screens, FindsTwoMonitorsOfAWideScreen) {
    PrivateXServer server("3840x1080x24");
    ASSERT_TRUE(server.ok());
    // The geometry is pixels/millimetres for width and height, then the offset; "none" gives this
    // monitor no output.
    ASSERT_EQ(server.run({"xrandr", "--setmonitor", "left", "1920/508x1080/286+0+0", "none"}), 0);
    // Giving the output to the right monitor replaces the output's own whole-screen monitor.
    ASSERT_EQ(server.run({"xrandr", "--setmonitor", "right", "1920/508x1080/286+1920+0", "screen"}), 0);
    auto connection = X11Connection::open(server.name().c_str());
    ASSERT_TRUE(connection);
    X11Screens screens(connection);
    auto monitors = screens.enum_display_monitors();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].monitor, (Rect{0, 0, 1920, 1080}));
    // Rect holds edges, not sizes: the right monitor runs from 1920 to 3840 and is 1920 wide.
    EXPECT_EQ(monitors[1].monitor, (Rect{1920, 0, 3840, 1080}));
    EXPECT_EQ(monitors[0].name, "left");
    EXPECT_EQ(monitors[1].work, monitors[1].monitor);  // no window manager: no work area
    EXPECT_EQ(screens.get_system_metrics(SM_CXVIRTUALSCREEN), 3840);
    EXPECT_EQ(screens.get_system_metrics(SM_CYVIRTUALSCREEN), 1080);
    // The virtual screen metrics cover both monitors, while these cover a single one.
    EXPECT_EQ(screens.get_system_metrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(screens.get_system_metrics(SM_CYSCREEN), 1080);
}

TEST(X11Screens, VirtualDevicesSpanTheScreenAndPlacePointsWhereTheMouseGoes) {
    // The primary monitor on the right: desktop x runs from -1920 to 1919.
    PrivateXServer server("3840x1080x24");
    ASSERT_TRUE(server.ok());
    ASSERT_EQ(server.run({"xrandr", "--setmonitor", "left", "1920/508x1080/286+0+0", "none"}), 0);
    // The star makes this monitor the primary, which moves the desktop origin to its corner, at
    // 1920 on the X root window.
    ASSERT_EQ(server.run({"xrandr", "--setmonitor", "*right", "1920/508x1080/286+1920+0", "screen"}), 0);
    auto connection = X11Connection::open(server.name().c_str());
    ASSERT_TRUE(connection);
    X11Screens screens(connection);
    X11Input input(connection);
    const ScreenArea area = ScreenArea::of(screens);
    EXPECT_EQ(area.width, 3840);
    EXPECT_EQ(area.height, 1080);
    Display* probe = XOpenDisplay(server.name().c_str());
    ASSERT_TRUE(probe);
    // The points take in both far corners and both sides of the origin. Desktop -1920 is root 0,
    // and desktop 700 is root 700 + 1920 = 2620.
    for (Point p : {Point{0, 0}, Point{-1920, 0}, Point{-10, 500}, Point{1919, 1079}, Point{700, 300}}) {
        ASSERT_TRUE(input.set_cursor_pos(p.x, p.y));
        XSync(connection->display(), False);
        // Ties the two mappings together: the cursor's real root position must equal the device
        // coordinate computed for the same desktop point, or touch and mouse would land in
        // different places.
        EXPECT_EQ(query_pointer(probe), (Point{area.device_x(p.x), area.device_y(p.y)})) << p.x << "," << p.y;
    }
    XCloseDisplay(probe);
}

TEST(X11Screens, WorkAreaShrinksUnderADock) {
    PrivateXServer server;
    ASSERT_TRUE(server.ok());
    // The work area comes from the window manager, which subtracts the space that docks reserve.
    ASSERT_TRUE(server.start_window_manager());
    auto connection = X11Connection::open(server.name().c_str());
    ASSERT_TRUE(connection);
    X11Screens screens(connection);

    Display* d = XOpenDisplay(server.name().c_str());
    ASSERT_TRUE(d);
    // A bar across the bottom edge: 60 pixels high from y 1020, which ends at 1080.
    Window dock = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 1020, 1920, 60, 0, 0, 0);
    Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    Atom dock_type = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    // The type and struts are set before the window is mapped, so the window manager finds them
    // when it first handles it.
    XChangeProperty(d, dock, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dock_type), 1);
    // left, right, top, bottom, then the start and end of each edge's span.
    long strut[12] = {0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 0, 1919};
    XChangeProperty(d, dock, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 12);
    // The older property has just the four edge widths, so the first four values of the same array
    // serve for it.
    XChangeProperty(d, dock, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 4);
    XMapWindow(d, dock);
    XSync(d, False);

    Rect work{};
    // The window manager updates the work area in its own time, so this polls for about five
    // seconds at most and stops at the first change.
    for (int i = 0; i < 100; ++i) {
        work = screens.enum_display_monitors().at(0).work;
        if (work.bottom != 1080) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // 1080 - 60 leaves 1020. On failure the root window's own value is printed, which shows
    // whether the window manager or the reading of it is off.
    EXPECT_EQ(work, (Rect{0, 0, 1920, 1020})) << server.capture({"xprop", "-root", "_NET_WORKAREA"});
    // The dock reduces the work area but not the monitor's bounds.
    EXPECT_EQ(screens.enum_display_monitors().at(0).monitor, (Rect{0, 0, 1920, 1080}));
    XCloseDisplay(d);
}

TEST(X11Clipboard, TextGoesBothWaysWithAnotherProgram) {
    PrivateXServer server;
    ASSERT_TRUE(server.ok());
    {
        X11Clipboard clipboard(server.name().c_str());
        ASSERT_TRUE(clipboard.open());
        ASSERT_TRUE(clipboard.empty());
        ASSERT_TRUE(clipboard.set_text("grüße #1"));
        clipboard.close();
        // An X selection is handed over by its owner on request, so our side must still answer
        // after close(). The umlauts and the sharp s check that the text survives as UTF-8.
        EXPECT_EQ(server.capture({"xclip", "-selection", "clipboard", "-o"}), "grüße #1");
        EXPECT_EQ(clipboard.get_text(), "grüße #1");

        // Another program takes the clipboard over.
        auto file = std::filesystem::temp_directory_path() / ("vexmoro_clip_" + std::to_string(::getpid()));
        // The temporary stream closes at the end of this statement, so the text is on file before
        // xclip reads it.
        std::ofstream(file) << "from elsewhere";
        server.run({"xclip", "-selection", "clipboard", "-i", file.string()});
        std::string got;
        // The change of owner may take a moment to show, so the text is read up to 50 times, 20 ms
        // apart.
        for (int i = 0; i < 50 && got != "from elsewhere"; ++i) {
            got = clipboard.get_text();
            if (got != "from elsewhere") std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(got, "from elsewhere");
        std::filesystem::remove(file);
    }
}

}  // namespace
}  // namespace vexmoro::platform

namespace vexmoro::platform {
namespace {

TEST(DefaultServices, UseX11WhenADisplayIsThereAndDropInputWithout) {
    PrivateXServer server;
    ASSERT_TRUE(server.ok());
    // DISPLAY is set before the services are made, because their choice depends on it.
    vexmoro::testing::ScopedEnv display("DISPLAY", server.name().c_str());
    Services with = make_default_services();
    // The cast checks which implementation was picked, as the interface alone does not tell.
    EXPECT_TRUE(dynamic_cast<X11Input*>(with.input.get()));
    EXPECT_TRUE(dynamic_cast<X11Screens*>(with.screens.get()));
    EXPECT_FALSE(with.touch->initialize_touch_injection(3, TOUCH_FEEDBACK_DEFAULT));
    EXPECT_FALSE(with.game_controller->available());

    display.set(":65000");  // nothing listens there
    Services without = make_default_services();
    EXPECT_FALSE(dynamic_cast<X11Input*>(without.input.get()));
    // Without a display the call still reports success, so callers need no special path for it.
    EXPECT_TRUE(without.input->set_cursor_pos(1, 2));
    // One monitor is still reported, so code that takes the first monitor has one to take.
    EXPECT_EQ(without.screens->enum_display_monitors().size(), 1u);
}

}  // namespace
}  // namespace vexmoro::platform

namespace vexmoro::platform {
namespace {

TEST(MessageBoxes, ATimedBoxClosesItselfAndBlocksUntilThen) {
    PrivateXServer server;
    ASSERT_TRUE(server.ok());
    vexmoro::testing::ScopedEnv display("DISPLAY", server.name().c_str());
    ZenityMessageBoxes boxes;
    auto start = std::chrono::steady_clock::now();
    // The angle brackets and ampersand are markup characters to Zenity, so the text exercises
    // their handling as well. The limit is 1000 ms.
    int result = boxes.timed_message_box("Look <here> & wait", "Vexmoro", MB_OK | MB_TOPMOST, 1000);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result, IDTIMEOUT);
    // Slightly under the one-second limit to allow for timing slack; the upper bound is wide
    // because starting the dialog can be slow on a busy machine.
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, 15.0);
}

}  // namespace
}  // namespace vexmoro::platform
