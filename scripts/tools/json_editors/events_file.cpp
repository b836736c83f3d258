#include "tools/json_editors/events_file.hpp"

#include <utility>

namespace vexmoro {

EventsFile::EventsFile() = default;

EventEditor& EventsFile::editor() {
    std::vector<Change> stored;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        stored.swap(_stored);
    }
    for (const Change& change : stored) change(_editor);
    return _editor;
}

void EventsFile::store(const Change& change) {
    std::lock_guard<std::mutex> writing(_writing);
    // The file as it is now, so what other writers saved since is kept.
    EventEditor on_disk;
    change(on_disk);
    on_disk.save_if_modified();
    std::lock_guard<std::mutex> lock(_mutex);
    _stored.push_back(change);
}

std::unique_lock<std::mutex> EventsFile::hold() { return std::unique_lock<std::mutex>(_writing); }

}  // namespace vexmoro
