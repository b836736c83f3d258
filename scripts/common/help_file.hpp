#pragma once
// Where "help.txt" is opened from: the working folder when it holds one, otherwise the
// application's root, so help opens wherever the program was started from.
#include <functional>
#include <string>

namespace vexmoro {

std::string help_file_path();

// Opens the help file with `open` (the shell's). A help file that is missing or cannot be opened
// is one line on the console, never a failure: asking for help must not stop the program.
// True when it was opened.
bool open_help_file(const std::function<void(const std::string&)>& open);

}  // namespace vexmoro
