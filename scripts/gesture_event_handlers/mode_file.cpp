#include "gesture_event_handlers/mode_file.hpp"

#include "tools/json_editors/mode_editor.hpp"

namespace vexmoro {

std::string read_current_mode() {
    // A new editor reads the file as it is now.
    ModeEditor mode_editor;
    return mode_editor.get_data("current_mode").as_text();
}

}  // namespace vexmoro
