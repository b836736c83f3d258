#pragma once
// One program per data folder. Each folder a run reads and writes is locked with an advisory lock
// (flock) on a small file of its own in the person's runtime folder ($XDG_RUNTIME_DIR/vexmoro, else
// /tmp/vexmoro-<uid>), named after the folder's real path: a read-only folder can be locked too, and
// the kernel lets go of the lock when the process ends, however it ends, so a crash leaves none.
#include <stdexcept>
#include <string>
#include <vector>

namespace vexmoro::platform {

// Another process holds the lock of `folder`. what(): a line for the person, naming the folder and
// that process.
class FolderInUse : public std::runtime_error {
public:
    FolderInUse(const std::string& folder, long pid);
    const std::string& folder() const { return folder_; }
    long pid() const { return pid_; }  // 0 when it could not be read

private:
    std::string folder_;
    long pid_;
};

class DataFolderLock {
public:
    // Takes the lock of each folder (which need not exist yet), in order, and writes this process's
    // id into each lock file. FolderInUse, with every lock taken so far given back, when another
    // process holds one; OSError when the runtime folder cannot be used.
    explicit DataFolderLock(const std::vector<std::string>& folders);
    // Gives the locks back and removes their files.
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // The lock file of a folder (for tests and messages).
    static std::string lock_file(const std::string& folder);

private:
    struct Held {
        std::string path;
        int fd;
    };
    void release_all() noexcept;
    std::vector<Held> held_;
};

}  // namespace vexmoro::platform
