#pragma once
// The one document of "events.json" that its writers in the process share: the host through the
// class's events editor, the gesture recorder, and the running system, which stores the end of a
// recorded gesture's trying out. Editors have no lock, so the document is only touched on the
// thread of whoever asks for its editor; a change the running system stores reaches it there.
// Writers of the file go one at a time, so no save undoes another.
#include <functional>
#include <mutex>
#include <vector>

#include "tools/json_editors/event_editor.hpp"

namespace vexmoro {

class EventsFile {
public:
    using Change = std::function<void(EventEditor&)>;

    // Reads the file (the editor's failures when it cannot).
    EventsFile();
    EventsFile(const EventsFile&) = delete;
    EventsFile& operator=(const EventsFile&) = delete;

    // The document's editor, for the caller's thread. The changes stored since the last call are
    // made in the document first, once: a change the caller makes afterwards stays.
    EventEditor& editor();

    // Makes `change` in the file at once, starting from the file as it is on disk (an edit the host
    // made in the document without saving it is not written), and in the document at the next
    // editor() call. Waits while a writer holds the file. A file that cannot be read or written
    // throws the editor's failure and changes nothing, here or in the document.
    void store(const Change& change);

    // Holds the file for a writer of the whole document (the gesture recorder) until the lock goes:
    // a store waits meanwhile, and its change is in the document the writer saves next.
    [[nodiscard]] std::unique_lock<std::mutex> hold();

private:
    EventEditor _editor;
    std::mutex _writing;  // one writer of the file at a time
    std::mutex _mutex;    // guards the changes below, not the editor
    std::vector<Change> _stored;
};

}  // namespace vexmoro
