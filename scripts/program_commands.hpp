#pragma once
// What the program does for each command of its command line: start the system and run it frame
// after frame until it stops, calibrate a module, record a gesture, list the modes. The control
// class is their only way into the system, as it would be for any other host.
#include <string>
#include <vector>

namespace vexmoro {

// Follows the command line (the arguments after the program's name) and returns the exit status:
// 0 done, 1 failed, 2 a command line it cannot follow (said on stderr, nothing changed).
int run_command_line(const std::vector<std::string>& arguments);

}  // namespace vexmoro
