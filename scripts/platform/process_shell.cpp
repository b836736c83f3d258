/*
 * Starts other programs on POSIX and reports how they ended, with the shell and message-box
 * classes as thin layers on top. run_program and start_program both go through spawn, which
 * returns a pid that the caller must reap with wait_status; they differ in whether spawn puts an
 * extra process in between. program_output takes its own route through posix_spawnp because it has
 * to redirect the standard streams. A program that cannot be started surfaces as an exception from
 * spawn, but as an empty optional from program_output.
 */
#include "platform/process_shell.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/errors.hpp"

namespace vexmoro::platform {
namespace {

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Forks; the child changes folder and execs argv. An exec failure travels back through a
// close-on-exec pipe, so the parent can tell "could not start" from "ran and failed".
pid_t spawn(const std::vector<std::string>& argv, const std::string& working_dir, bool detach) {
    if (argv.empty()) throw ValueError("No program to run");
    // Checked before the fork so that a missing folder is reported under its own name; an ENOENT
    // sent back by the child is reported with argv[0].
    if (!working_dir.empty() && !is_directory(working_dir))
        throw FileNotFoundError("No such directory: '" + working_dir + "'");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw OSError(std::strerror(errno));
    // Built before the fork, so the child need not allocate. The pointers refer into argv's
    // strings, and execvp needs the closing null.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw OSError(std::strerror(errno));
    }
    if (pid == 0) {
        ::close(fds[0]);
        // The second fork orphans the program: the middle process exits at once and the system's
        // reaper adopts the grandchild. setsid comes first, so the program leaves the caller's
        // session and its terminal.
        if (detach) {
            ::setsid();
            pid_t grandchild = ::fork();
            if (grandchild != 0) ::_exit(grandchild < 0 ? 127 : 0);
        }
        if (!working_dir.empty() && ::chdir(working_dir.c_str()) != 0) {
            int e = errno;
            [[maybe_unused]] auto n = ::write(fds[1], &e, sizeof e);
            ::_exit(127);
        }
        ::execvp(args[0], args.data());
        // Reached only when execvp failed, since it does not return on success. _exit skips the
        // exit handlers and stdio buffers copied from the parent, which exit would run and flush a
        // second time.
        int e = errno;
        [[maybe_unused]] auto n = ::write(fds[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's own write end has to be closed by now; left open, it would keep the read below
    // from ever seeing the end of the pipe.
    int child_errno = 0;
    ssize_t got;
    do {
        got = ::read(fds[0], &child_errno, sizeof child_errno);
    } while (got < 0 && errno == EINTR);
    ::close(fds[0]);
    // A full int arrives only when chdir or exec failed. The child is reaped here because the
    // throw leaves the caller no pid to wait for.
    if (got == static_cast<ssize_t>(sizeof child_errno)) {
        int status;
        ::waitpid(pid, &status, 0);
        if (child_errno == ENOENT) throw FileNotFoundError("No such file or directory: '" + argv[0] + "'");
        throw OSError(std::string(std::strerror(child_errno)) + ": '" + argv[0] + "'");
    }
    return pid;
}

// Gives 0 to 255 for a normal exit and -1 when a signal ended the child or waitpid failed, so -1
// cannot be mistaken for an exit status.
int wait_status(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

bool is_link(const std::string& target) {
    auto colon = target.find(':');
    if (colon == std::string::npos || colon < 2) return false;  // "C:" style or no scheme
    for (std::size_t i = 0; i < colon; ++i) {
        char c = target[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
    }
    return true;
}

}  // namespace

int run_program(const std::vector<std::string>& argv, const std::string& working_dir) {
    return wait_status(spawn(argv, working_dir, false));
}

void start_program(const std::vector<std::string>& argv, const std::string& working_dir) {
    pid_t pid = spawn(argv, working_dir, true);
    wait_status(pid);  // the intermediate child exits at once
}

std::optional<std::string> program_output(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::nullopt;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 lacks the close-on-exec flag, so standard output survives the exec
    // while the original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (started != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    // Reads to the end before waiting: a child that fills the pipe blocks in its write and would
    // never exit if the wait came first.
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(out[0]);
    if (wait_status(pid) != 0) return std::nullopt;
    return text;
}

// Only paths are checked for existence. xdg-open is started detached, so its exit status does not
// reach the caller.
void ProcessShell::open(const std::string& target) {
    if (!is_link(target) && ::access(target.c_str(), F_OK) != 0)
        throw FileNotFoundError("No such file or directory: '" + target + "'");
    start_program({"xdg-open", target});
}

int ProcessShell::run(const std::vector<std::string>& argv, const std::string& working_dir) {
    return run_program(argv, working_dir);
}

void ProcessShell::start(const std::vector<std::string>& argv, const std::string& working_dir) {
    start_program(argv, working_dir);
}

int ZenityMessageBoxes::show(const std::string& text, const std::string& caption, uint32_t flags,
                             std::optional<uint32_t> timeout_ms) {
    // The mask limits the comparison to bits 4 to 7, so other flags do not disturb it. --no-markup
    // keeps '<' and '&' in the text literal.
    std::vector<std::string> argv{"zenity", (flags & 0xF0) == MB_ICONERROR ? "--error" : "--info",
                                  "--no-markup", "--title", caption, "--text", text};
    // Rounds up to whole seconds: 1500 ms gives 2499 / 1000 = 2, and 1 ms gives 1 rather than 0.
    if (timeout_ms) argv.push_back("--timeout=" + std::to_string((*timeout_ms + 999) / 1000));
    try {
        int status = run_program(argv, "");
        // zenity ends with 5 when its time-out closed it.
        return (timeout_ms && status == 5) ? IDTIMEOUT : IDOK;
    } catch (const Error&) {
        // IDOK is the answer here for a timed box too, and it comes without a wait.
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return IDOK;
    }
}

int ZenityMessageBoxes::message_box(const std::string& text, const std::string& caption, uint32_t flags) {
    return show(text, caption, flags, std::nullopt);
}

int ZenityMessageBoxes::timed_message_box(const std::string& text, const std::string& caption, uint32_t flags,
                                          uint32_t timeout_ms) {
    return show(text, caption, flags, timeout_ms);
}

int ConsoleMessageBoxes::message_box(const std::string& text, const std::string& caption, uint32_t) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return IDOK;
}

// Returns at once without waiting out the time, and answers as if the box had run into its
// time-out.
int ConsoleMessageBoxes::timed_message_box(const std::string& text, const std::string& caption, uint32_t,
                                           uint32_t) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return IDTIMEOUT;
}

}  // namespace vexmoro::platform
