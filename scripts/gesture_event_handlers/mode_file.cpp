#include "gesture_event_handlers/mode_file.hpp"

#include "tools/json_editors/json_editor.hpp"

namespace vexmoro {

std::string read_current_mode() {
    // A fresh editor reads the file as it is now (lists become sets, as the mode editor has them).
    JSONEditor mode_file("mode_controller.json", "set");
    return mode_file.get_data("current_mode").as_text();
}

}  // namespace vexmoro
