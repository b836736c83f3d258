#pragma once
// Where "help.txt" is opened from: the working folder when it holds one, otherwise the
// application's root, so help opens wherever the program was started from.
#include <string>

namespace vexmoro {

std::string help_file_path();

}  // namespace vexmoro
