#pragma once
// A private Xvfb (optionally with openbox) for tests that need an X server of their own size, or
// that must not disturb the shared one. Xvfb picks a free display number itself.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace vexmoro::testing {

class PrivateXServer {
public:
    explicit PrivateXServer(const std::string& geometry = "1920x1080x24") {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            ::freopen("/dev/null", "w", stderr);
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
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::setenv("DISPLAY", name_.c_str(), 1);
            ::freopen("/dev/null", "w", stderr);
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
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("DISPLAY", name_.c_str(), 1);
            ::freopen("/dev/null", "w", stderr);
            ::freopen("/dev/null", "w", stdout);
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
// take the keyboard focus, so that no other test on the shared display sends keys to them.
class ScopedPrivateDisplay {
public:
    ScopedPrivateDisplay() {
        if (server_.ok() && server_.start_window_manager()) {
            const char* old = std::getenv("DISPLAY");
            if (old) previous_ = old;
            had_previous_ = old != nullptr;
            ::setenv("DISPLAY", server_.name().c_str(), 1);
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
    PrivateXServer server_;
    std::string previous_;
    bool had_previous_ = false;
    bool active_ = false;
};

}  // namespace vexmoro::testing
