#pragma once
// The phrases the data folder asks to be recognised: the speech module's gestures and the primitives
// they require (gestures.json) and every "phrase" argument of an event (events.json).
#include <string>
#include <vector>

namespace vexmoro {

// In file order, each phrase once. A file that cannot be read contributes nothing.
std::vector<std::string> configured_phrases();

}  // namespace vexmoro
