#pragma once
// Runs the built program as a user would: on a copy of the data folder, with a time limit, with a
// shell snippet beside it (to close its window), collecting exit status, stdout and stderr.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/data_root.hpp"

namespace vexmoro::testing {

inline std::string program() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vexmoro_api").string();
}

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The lines of stderr that report a failure ("<Kind>Error: ...", "Exception: ...").
inline std::vector<std::string> failure_lines(const std::string& err) {
    static const std::regex report("^[A-Z][A-Za-z]*(Error|Exception): .*");
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, report)) lines.push_back(line);
    return lines;
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program on `root` with a time limit; `while_running` (a shell snippet that may use
// $pid, the program's process) runs beside it. The files of the run go beside data/, not into it.
// `memory_cap_kb`: a cap on the program's address space (0: none), so that a program that reads
// without end fails the run instead of taking the machine's memory.
inline Outcome run_program(const ScopedDataRoot& root, const std::string& while_running = "",
                           std::size_t memory_cap_kb = 0) {
    const std::string dir = root.root();
    const std::string cap = memory_cap_kb ? "ulimit -v " + std::to_string(memory_cap_kb) + "; " : "";
    const std::string script =
        "cd " + quoted(dir) + " && { " + cap + "VEXMORO_ROOT=" + quoted(dir) + " timeout -k 5 60 " + quoted(program()) +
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

inline bool have_display() {
    return std::getenv("DISPLAY") != nullptr && std::system("xdpyinfo > /dev/null 2>&1") == 0;
}

// Names the program's window and makes it start in a mode without events, so that a run depends on
// no capability's handlers.
inline void start_in_an_empty_mode(ScopedDataRoot& root, const std::string& window_name) {
    root.set_config("general/view/window_name", Value(window_name));
    root.set("mode_controller.json", "modes/empty", Value::list());
    root.set("mode_controller.json", "iteration_order/empty", Value("empty"));
    root.set("mode_controller.json", "current_mode", Value("empty"));
}

// Waits for the window, then presses Esc in it (closing it through the window manager if the key
// does not reach it). The key goes to that window alone: a key sent to whatever has the focus
// could reach another test's window on the shared display and close it.
inline std::string press_escape_in(const std::string& window_name) {
    return "for i in $(seq 300); do w=$(xdotool search --name " + quoted(window_name) +
           " 2>/dev/null | head -1); [ -n \"$w\" ] && break; sleep 0.1; done; "
           "sleep 1; xdotool key --window $w Escape 2>/dev/null; sleep 2; "
           "kill -0 $pid 2>/dev/null && wmctrl -c " + quoted(window_name) + "; ";
}

// The JSON files of the data folder with their content.
inline std::map<std::string, std::string> json_files(const ScopedDataRoot& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(root.data_dir())) {
        if (entry.path().extension() == ".json") files[entry.path().filename().string()] = read_text(entry.path());
    }
    return files;
}

// Starts the program on `root` in the background with a time limit of `seconds`; its output goes to
// out.txt and err.txt beside data/. `environment`: more variable assignments for it.
inline std::future<int> start_program(const ScopedDataRoot& root, int seconds, const std::string& environment = "") {
    const std::string command = "cd " + quoted(root.root()) + " && " + environment + " VEXMORO_ROOT=" +
                                quoted(root.root()) + " timeout -k 5 " + std::to_string(seconds) + " " +
                                quoted(program()) + " > out.txt 2> err.txt";
    return std::async(std::launch::async, [command] { return std::system(command.c_str()); });
}

// Ends a program started with start_program: Esc to its window alone, then the window closed
// through the window manager if it is still there. `display`: the program's, when not this one's.
inline void close_program_window(const std::string& window_name, const std::string& display = "") {
    const std::string env = display.empty() ? "" : "DISPLAY=" + quoted(display) + "; export DISPLAY; ";
    std::system((env + "w=$(xdotool search --name " + quoted(window_name) + " 2>/dev/null | head -1); " +
                 "[ -n \"$w\" ] && xdotool key --window $w Escape 2>/dev/null; sleep 2; wmctrl -c " +
                 quoted(window_name) + " 2>/dev/null")
                    .c_str());
}

}  // namespace vexmoro::testing
