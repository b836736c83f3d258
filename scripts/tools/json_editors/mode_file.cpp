/*
 * Passes a newly stored current mode from whichever thread stores it to the shared document, which
 * takes it up at the next editor() call.
 */
#include "tools/json_editors/mode_file.hpp"

namespace vexmoro {

ModeFile::ModeFile() = default;

Value ModeFile::read_now() const { return ModeEditor().get_all_data(); }

ModeEditor& ModeFile::editor() {
    std::optional<std::string> stored;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_store_pending) stored = _last_stored;
        _store_pending = false;
    }
    // The cast picks the base class's add, since ModeEditor's own accepts only paths beginning
    // with "modes". The mode is stored uncoerced, so "2" stays a text.
    if (stored) static_cast<JSONEditor&>(_editor).add("", Value(*stored), "current_mode");
    return _editor;
}

void ModeFile::store_current_mode(const std::string& mode) {
    // The file as it is now, so modes other writers saved since are kept.
    ModeEditor on_disk;
    on_disk.update("current_mode", Value(mode));
    on_disk.save();
    std::lock_guard<std::mutex> lock(_mutex);
    _last_stored = mode;
    _store_pending = true;
}

std::optional<std::string> ModeFile::last_stored_mode() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _last_stored;
}

}  // namespace vexmoro
