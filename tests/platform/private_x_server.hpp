#pragma once
// A private Xvfb (optionally with openbox) for tests that need an X server of their own size, or
// that must not disturb the shared one. Xvfb picks a free display number itself. The server and
// the programs started on it end with the test process, however that ends, and hold none of its
// files: a pipeline reading a test's output ends when the test does.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace vexmoro::testing {

// In a child just forked from the test: it gets SIGTERM when the thread that forked it ends (the
// test process exiting, crashing or killed; so fork from a thread that outlives the child).
inline void end_with_test(pid_t test) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != test) ::_exit(0);  // the test ended before the line above
}

// In a child: `in` and `out` as its standard input and output (-1: /dev/null), /dev/null as its
// error output, and none of the test's other files open but `keep`.
inline void leave_test_files(int in = -1, int out = -1, int keep = -1) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(in >= 0 ? in : null, 0);
    ::dup2(out >= 0 ? out : null, 1);
    ::dup2(null, 2);
    if (keep > 3) ::close_range(3, static_cast<unsigned>(keep) - 1, 0);
    ::close_range(static_cast<unsigned>(keep < 3 ? 3 : keep + 1), ~0U, 0);
}

class PrivateXServer {
public:
    explicit PrivateXServer(const std::string& geometry = "1920x1080x24") {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const pid_t test = ::getpid();
        pid_t pid = ::fork();
        if (pid == 0) {
            end_with_test(test);
            leave_test_files(-1, -1, fds[1]);
            std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry.c_str(), "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        xvfb_ = pid;
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }

    ~PrivateXServer() {
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) stop(*it);
        if (xvfb_ > 0) stop(xvfb_);
    }

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }

    // Runs a program against this display and waits for it; returns its exit status.
    int run(const std::vector<std::string>& argv) {
        pid_t pid = spawn(argv);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Runs a program against this display, feeding `input` to it, and returns what it printed.
    std::string capture(const std::vector<std::string>& argv, const std::string& input = "") {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
        const pid_t test = ::getpid();
        pid_t pid = ::fork();
        if (pid == 0) {
            end_with_test(test);
            leave_test_files(in[0], out[1]);
            ::setenv("DISPLAY", name_.c_str(), 1);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        [[maybe_unused]] auto n = ::write(in[1], input.data(), input.size());
        ::close(in[1]);
        std::string text;
        char buf[256];
        ssize_t got;
        while ((got = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(got));
        ::close(out[0]);
        int status;
        ::waitpid(pid, &status, 0);
        return text;
    }

    // Starts a program against this display; it is stopped with the server.
    void start(const std::vector<std::string>& argv) { children_.push_back(spawn(argv)); }

    // Starts openbox and waits until it manages the screen.
    bool start_window_manager() {
        start({"openbox", "--sm-disable"});
        Display* d = XOpenDisplay(name_.c_str());
        if (!d) return false;
        Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        bool up = false;
        for (int i = 0; i < 100 && !up; ++i) {
            Atom type;
            int format;
            unsigned long n, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type, &format, &n,
                                   &after, &data) == Success &&
                data && n == 1)
                up = true;
            if (data) XFree(data);
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        XCloseDisplay(d);
        // The check window appears before the manager has taken over the screen; give it a moment.
        if (up) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return up;
    }

private:
    pid_t spawn(const std::vector<std::string>& argv) {
        const pid_t test = ::getpid();
        pid_t pid = ::fork();
        if (pid == 0) {
            end_with_test(test);
            leave_test_files();
            ::setenv("DISPLAY", name_.c_str(), 1);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        return pid;
    }

    static void stop(pid_t pid) {
        ::kill(pid, SIGTERM);
        int status;
        ::waitpid(pid, &status, 0);
    }

    pid_t xvfb_ = -1;
    std::string name_;
    std::vector<pid_t> children_;
};

// A private display with a window manager, named by DISPLAY while it lives: for tests whose windows
// take the keyboard focus, so that no other test on the shared display sends keys to them. Every
// such scope of a process shares one server, started on first use and ended with the process: the
// toolkit under OpenCV's windows stays on the display where it opened its first window, and ends
// the whole process when that display goes away.
class ScopedPrivateDisplay {
public:
    ScopedPrivateDisplay() {
        if (const PrivateXServer* server = shared_server()) {
            const char* old = std::getenv("DISPLAY");
            if (old) previous_ = old;
            had_previous_ = old != nullptr;
            ::setenv("DISPLAY", server->name().c_str(), 1);
            active_ = true;
        }
    }
    ~ScopedPrivateDisplay() {
        if (!active_) return;
        if (had_previous_) {
            ::setenv("DISPLAY", previous_.c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
    }
    ScopedPrivateDisplay(const ScopedPrivateDisplay&) = delete;
    ScopedPrivateDisplay& operator=(const ScopedPrivateDisplay&) = delete;

    bool ok() const { return active_; }

private:
    // Null when no server with a window manager could be started. Never destroyed: the server ends
    // with the thread that started it (the test's main thread), after the toolkit is done with it.
    static const PrivateXServer* shared_server() {
        static PrivateXServer* server = [] {
            auto* started = new PrivateXServer;
            if (started->ok() && started->start_window_manager()) return started;
            delete started;
            return static_cast<PrivateXServer*>(nullptr);
        }();
        return server;
    }

    std::string previous_;
    bool had_previous_ = false;
    bool active_ = false;
};

}  // namespace vexmoro::testing
