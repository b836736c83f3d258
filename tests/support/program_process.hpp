#pragma once
// The built program as a process of its own, started directly (no shell in between), so that a test
// can give it arguments and environment, send it signals and see how it ended. Its output goes to
// files in a folder of its own, readable while it runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/program_runner.hpp"

namespace vexmoro::testing {

struct ProgramEnd {
    int status = -1;  // as waitpid gives it; -1 when the program had to be killed at the time limit
    std::string out;
    std::string err;
    bool exited_with(int code) const { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == code; }
    bool killed_by(int signal) const { return status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == signal; }
    std::string how() const {
        if (status < 0) return "still running at the time limit";
        if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) return std::string("killed by ") + ::strsignal(WTERMSIG(status));
        return "status " + std::to_string(status);
    }
};

class ProgramProcess {
public:
    // `environment`: variables to set (or, with an empty value, to remove) for the program.
    // `executable`: the program file, by default the one built beside the tests.
    explicit ProgramProcess(const std::vector<std::string>& arguments,
                            const std::vector<std::pair<std::string, std::string>>& environment = {},
                            const std::string& executable = program()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexmoro-run-XXXXXX").string();
        if (::mkdtemp(pattern.data())) dir_ = pattern;
        const std::string out = dir_ + "/out.txt", err = dir_ + "/err.txt";
        // Everything the child needs is made here: after fork it only calls what is safe there.
        std::vector<std::string> argv{executable};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const auto& [n, v] : environment) replaced = replaced || n == name;
            if (!replaced) env.push_back(entry);
        }
        for (const auto& [name, value] : environment) {
            if (!value.empty()) env.push_back(name + "=" + value);
        }
        std::vector<char*> args, envp;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);  // its own group: a stray child of it is killed with it
            const int in = ::open("/dev/null", O_RDONLY);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        if (pid_ > 0) ::setpgid(pid_, pid_);  // also here, so the group exists before either side goes on
    }
    ~ProgramProcess() {
        if (pid_ > 0 && !ended_) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t pid() const { return pid_; }
    void send(int signal) const { ::kill(pid_, signal); }
    std::string out() const { return read_text(dir_ + "/out.txt"); }
    std::string err() const { return read_text(dir_ + "/err.txt"); }

    // Whether the program has ended (it is then waited for).
    bool ended() { return has_ended(); }

    // Waits up to `seconds` for the condition while the program runs; true when it held.
    bool wait_for(const std::function<bool()>& condition, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (ended_ || std::chrono::steady_clock::now() > deadline || has_ended()) return condition();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Waits up to `seconds` for the program to end (then kills it) and says how it ended.
    ProgramEnd wait(double seconds) {
        ProgramEnd end;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!has_ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!ended_) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            ended_ = true;
        } else {
            end.status = status_;
        }
        end.out = out();
        end.err = err();
        return end;
    }

private:
    bool has_ended() {
        if (ended_) return true;
        if (::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return ended_;
    }

    std::string dir_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

// Runs the program to its end (at most `seconds`).
inline ProgramEnd run_program_with(const std::vector<std::string>& arguments,
                                   const std::vector<std::pair<std::string, std::string>>& environment = {},
                                   double seconds = 120) {
    ProgramProcess process(arguments, environment);
    return process.wait(seconds);
}

}  // namespace vexmoro::testing
