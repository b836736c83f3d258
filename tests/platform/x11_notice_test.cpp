// Notices on a private X server with a window manager, beside a window kept above the others (as
// the preview is) that has the keyboard: the notice comes above it without taking the keyboard,
// its buttons are reachable with the pointer and answer with their index (the window manager's
// close button as the first one), and it goes when another notice takes its place or on close(),
// without an answer then.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/managed_windows.hpp"
#include "platform/private_x_server.hpp"
#include "platform/x11_backend.hpp"
#include "platform/x11_notice.hpp"

namespace vexmoro::platform {
namespace {

using namespace std::chrono_literals;

const Notice kNotice{"Trying out", "OK", {"OK", "Stop trying out"}};

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << "needs Xvfb";
        ASSERT_TRUE(server.start_window_manager()) << "needs openbox";
        d = XOpenDisplay(server.name().c_str());
        ASSERT_TRUE(d);
        auto connection = X11Connection::open(server.name().c_str());
        ASSERT_TRUE(connection);
        input = std::make_unique<X11Input>(connection);
        above = make_window_kept_above();
        ASSERT_TRUE(eventually([&] { return testing::ManagedWindows(d).active() == above; }))
            << "the window kept above never got the focus";
    }
    void TearDown() override {
        if (d) XCloseDisplay(d);
    }

    Atom atom(const char* name) { return XInternAtom(d, name, False); }
    std::vector<unsigned long> notices() { return testing::ManagedWindows(d).named(kNotice.caption); }

    // A large window in the middle of the screen, kept above others, with the keyboard.
    ::Window make_window_kept_above() {
        ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 460, 240, 1000, 600, 0, 0, 0);
        XStoreName(d, w, "kept above");
        Atom state = atom("_NET_WM_STATE_ABOVE");
        XChangeProperty(d, w, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&state), 1);
        XMapWindow(d, w);
        XSync(d, False);
        return w;
    }

    // Clicks the middle of the notice's button named `label` with the pointer.
    bool click(unsigned long notice, const std::string& label) {
        ::Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, notice, &root, &parent, &children, &count)) return false;
        std::optional<::Window> button;
        for (unsigned i = 0; i < count; ++i)
            if (testing::ManagedWindows(d).name_of(children[i]) == label) button = children[i];
        if (children) XFree(children);
        if (!button) return false;
        XWindowAttributes a;
        XGetWindowAttributes(d, *button, &a);
        int x = 0, y = 0;
        ::Window child;
        XTranslateCoordinates(d, *button, DefaultRootWindow(d), a.width / 2, a.height / 2, &x, &y, &child);
        input->set_cursor_pos(x, y);
        input->send_one(InputRecord::mouse(0, 0, 0, MOUSEEVENTF_LEFTDOWN));
        input->send_one(InputRecord::mouse(0, 0, 0, MOUSEEVENTF_LEFTUP));
        return true;
    }

    void close_by_window_manager(unsigned long notice) {
        XEvent e;
        std::memset(&e, 0, sizeof e);
        e.xclient.type = ClientMessage;
        e.xclient.window = notice;
        e.xclient.message_type = atom("_NET_CLOSE_WINDOW");
        e.xclient.format = 32;
        e.xclient.data.l[1] = 2;  // from a pager, as a person closing it would
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(d);
    }

    testing::PrivateXServer server;
    Display* d = nullptr;
    ::Window above = 0;
    std::unique_ptr<X11Input> input;
    X11Notices shown{server.name()};
    std::atomic<int> answers{0};
    std::atomic<int> last{-1};
    NoticeAnswer note = [this](std::size_t button) {
        last = static_cast<int>(button);
        ++answers;
    };
};

TEST_F(NoticeTest, ComesAboveTheWindowKeptAboveWithoutTakingTheKeyboardAndAnswersItsButtons) {
    struct Case {
        const char* how;
        int button;
    };
    for (const Case& c : {Case{"OK", 0}, Case{"Stop trying out", 1}, Case{"the window manager's close", 0}}) {
        SCOPED_TRACE(c.how);
        const int before = answers;
        shown.show(kNotice, note);
        ASSERT_TRUE(eventually([&] { return notices().size() == 1; })) << "no notice appeared";
        const unsigned long notice = notices().front();
        // The window manager restacks a moment after it maps the notice: a busy machine shows it below first.
        EXPECT_TRUE(eventually([&] { return testing::ManagedWindows(d).above(notice, above); }))
            << "the notice is below the window kept above";
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(testing::ManagedWindows(d).active(), above) << "the notice took the keyboard";

        if (std::string(c.how) == "the window manager's close") {
            close_by_window_manager(notice);
        } else {
            ASSERT_TRUE(click(notice, c.how));
        }
        ASSERT_TRUE(eventually([&] { return answers == before + 1; })) << "no answer";
        EXPECT_EQ(last, c.button);
        EXPECT_TRUE(eventually([&] { return notices().empty(); })) << "the answered notice stayed";
    }
}

TEST_F(NoticeTest, ANewNoticeTakesThePlaceOfTheOneShowingAndCloseTakesItAwayWithoutAnAnswer) {
    shown.show(kNotice, note);
    ASSERT_TRUE(eventually([&] { return notices().size() == 1; }));
    shown.show(kNotice, note);
    ASSERT_TRUE(eventually([&] { return notices().size() == 1; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(notices().size(), 1u);
    shown.close();
    EXPECT_TRUE(eventually([&] { return notices().empty(); }));
    EXPECT_EQ(answers, 0);
    shown.close();  // nothing showing: nothing happens
}

}  // namespace
}  // namespace vexmoro::platform
