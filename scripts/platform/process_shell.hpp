#pragma once
// Starting programs with an argument vector (fork and exec, never through a shell), and the
// shell and message-box services built on that.
#include <optional>
#include <string>
#include <vector>

#include "platform/message_box.hpp"
#include "platform/shell.hpp"

namespace vexmoro::platform {

// Runs argv in working_dir (empty: the current folder) and waits; returns the exit status.
// Fails with FileNotFoundError when the folder or the program does not exist.
int run_program(const std::vector<std::string>& argv, const std::string& working_dir);
// Starts argv in working_dir (empty: the current folder) and does not wait for it (no zombie is
// left). Fails as run_program.
void start_program(const std::vector<std::string>& argv, const std::string& working_dir = "");

// Runs argv (argv[0] found on PATH) and returns what it wrote to its standard output, when it ended
// with status 0; none otherwise, also when it cannot be started. Its standard input is empty and
// what it writes to its standard error is dropped.
std::optional<std::string> program_output(const std::vector<std::string>& argv);

class ProcessShell : public Shell {
public:
    // Files and links open with xdg-open.
    void open(const std::string& target) override;
    int run(const std::vector<std::string>& argv, const std::string& working_dir) override;
    void start(const std::vector<std::string>& argv, const std::string& working_dir) override;
};

// Message boxes drawn by zenity; when zenity cannot be started, the text goes to stderr.
class ZenityMessageBoxes : public MessageBoxes {
public:
    int message_box(const std::string& text, const std::string& caption, uint32_t flags) override;
    int timed_message_box(const std::string& text, const std::string& caption, uint32_t flags,
                          uint32_t timeout_ms) override;

private:
    int show(const std::string& text, const std::string& caption, uint32_t flags, std::optional<uint32_t> timeout_ms);
};

// Without a display: the box's text goes to stderr and the box counts as confirmed.
class ConsoleMessageBoxes : public MessageBoxes {
public:
    int message_box(const std::string& text, const std::string& caption, uint32_t flags) override;
    int timed_message_box(const std::string& text, const std::string& caption, uint32_t flags,
                          uint32_t timeout_ms) override;
};

}  // namespace vexmoro::platform
