#pragma once
// The one reader and writer of "mode_controller.json": one document of it that its writers share
// (the mode controller storing the current mode, the host through the class's mode editor, the
// gesture recorder), and the reads the mode controller starts from. Editors have no lock, so the
// document is only touched on the thread of whoever asks for its editor; the mode controller's
// stores, made on the frame loop, reach it there.
#include <mutex>
#include <optional>
#include <string>

#include "tools/json_editors/mode_editor.hpp"

namespace vexmoro {

class ModeFile {
public:
    // Reads the file (the editor's failures when it cannot).
    ModeFile();
    ModeFile(const ModeFile&) = delete;
    ModeFile& operator=(const ModeFile&) = delete;

    // The file as it is now, read anew (so what the host or another program saved since is
    // seen): the modes the mode controller starts with. The editor's failures when it cannot.
    Value read_now() const;

    // The document's editor, for the caller's thread. A mode stored since the last call is put
    // into the document first, once: a change the caller makes afterwards stays.
    ModeEditor& editor();

    // Makes `mode` the current mode: written to the file at once and into the document at the next
    // editor() call. Any thread. The write starts from the file as it is on disk, not from the
    // shared document: another program's edit saved since is kept, and so is an edit the host
    // made in the document without saving it (a later save of the host's writes it).
    // A file that cannot be read or written throws the editor's failure and changes nothing, here
    // or in the document.
    void store_current_mode(const std::string& mode);
    // The last mode stored; nullopt before the first store.
    std::optional<std::string> last_stored_mode() const;
    // The file's full path.
    const std::string& path() const { return _editor.get_path(); }

private:
    ModeEditor _editor;
    mutable std::mutex _mutex;  // guards the two fields below, not the editor
    std::optional<std::string> _last_stored;
    bool _store_pending = false;
};

}  // namespace vexmoro
