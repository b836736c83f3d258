#pragma once
// The current mode's name as the mode file stores it, read anew at each call.
#include <string>

namespace vexmoro {

// "current_mode" of "mode_controller.json". Fails with the editor's FileNotFoundError when the
// file is missing and with KeyError "JSON path does not exist" when the key is.
std::string read_current_mode();

}  // namespace vexmoro
