#pragma once
// One program per data folder. Each folder a run reads and writes is locked with an advisory lock
// (flock) on the folder itself, so that every start on it finds the lock, whatever its environment
// or user; a read-only folder can be locked too, and the kernel lets go of the lock when the process
// ends, however it ends, so a crash leaves none. A folder not made yet (the person's own, at the
// first run) is locked through the folder it is to be made in, until the process ends: a start on
// the folder, once it is made, asks there too.
#include <sys/types.h>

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
    long pid() const { return pid_; }  // 0 when it cannot be seen

private:
    std::string folder_;
    long pid_;
};

class DataFolderLock {
public:
    // Takes the lock of each folder (which need not exist yet), in order. FolderInUse, with every
    // lock taken so far given back, when another process holds one; OSError when a folder cannot be
    // opened for its lock.
    explicit DataFolderLock(const std::vector<std::string>& folders);
    // Gives the locks back.
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // The process that holds the lock of an existing folder; 0 when none does or it cannot be seen
    // (for tests and messages).
    static long holder(const std::string& folder);

private:
    struct Held {
        dev_t device;
        ino_t inode;
        int fd;
    };
    void take(const std::string& folder);
    // Locks the open folder `fd` (closed when it is not kept), standing for `folder`: FolderInUse
    // when another process holds it; false, with nothing more held, when this process does.
    bool hold(int fd, const std::string& folder);
    bool holds(int fd) const;
    // FolderInUse when a process holds the folder an existing `folder` was made in: it is making it.
    void refuse_while_made(const std::string& folder) const;
    void release_all() noexcept;
    std::vector<Held> held_;
};

}  // namespace vexmoro::platform
