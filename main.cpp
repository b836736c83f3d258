// The program: follows its command line (by default it starts the system and runs it until it is
// stopped); see `vexmoro_api --help`.
#include <string>
#include <vector>

#include "program_commands.hpp"
#include "stop_signals.hpp"

int main(int argc, char** argv) {
    // First, so that ending by a stop signal is the last step of the process's exit.
    vexmoro::stop_signals::install();
    return vexmoro::run_command_line(std::vector<std::string>(argv + 1, argv + argc));
}
