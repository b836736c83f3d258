#include "platform/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/errors.hpp"
#include "common/formatting.hpp"
#include "common/private_folders.hpp"

namespace vexmoro::platform {

namespace fs = std::filesystem;

namespace {

std::string real_path(const std::string& folder) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(fs::absolute(folder), ec);
    return ec ? fs::absolute(folder).lexically_normal().string() : real.string();
}

int open_folder(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

OSError cannot_lock(const std::string& folder, int error) {
    return OSError("Cannot lock the data folder " + printable_text(folder) + ": " + std::strerror(error));
}

// flock without waiting for a holder, but over the moment in which another start only looks at the
// folder (refuse_while_made, microseconds; 50 ms covers a start that is descheduled meanwhile): 0,
// EWOULDBLOCK while another process holds it, or the error.
int lock_now(int fd, int operation) {
    for (int tries = 0;; ++tries) {
        if (::flock(fd, operation | LOCK_NB) == 0) return 0;
        if (errno != EWOULDBLOCK || tries == 10) return errno;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The process that holds an flock lock on the file open as `fd`, as the kernel lists the locks
// ("1: FLOCK  ADVISORY  WRITE 4242 fd:01:1234 0 EOF"; a lock waited for has "->" after its
// number); 0 when none is listed or the list cannot be read. Some file systems list another device
// number than stat gives: the inode alone then finds it.
long holder_of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return 0;
    std::ifstream list("/proc/locks");
    long on_inode = 0;
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, place;
        long pid = 0;
        if (!(fields >> number >> kind >> mode >> access >> pid >> place) || kind != "FLOCK") continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(place.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3 || inode != st.st_ino) continue;
        if (major == ::major(st.st_dev) && minor == ::minor(st.st_dev)) return pid;
        if (on_inode == 0) on_inode = pid;
    }
    return on_inode;
}

}  // namespace

FolderInUse::FolderInUse(const std::string& folder, long pid)
    : std::runtime_error("Vexmoro already runs with the data folder " + printable_text(folder) +
                         (pid > 0 ? " (process " + std::to_string(pid) + ")" : "") +
                         ": stop it first, or give this one another data folder with --data"),
      folder_(folder),
      pid_(pid) {}

long DataFolderLock::holder(const std::string& folder) {
    const int fd = open_folder(real_path(folder));
    if (fd < 0) return 0;
    const long pid = holder_of(fd);
    ::close(fd);
    return pid;
}

DataFolderLock::DataFolderLock(const std::vector<std::string>& folders) {
    try {
        for (const std::string& folder : folders) take(folder);
    } catch (...) {
        release_all();
        throw;
    }
}

DataFolderLock::~DataFolderLock() { release_all(); }

void DataFolderLock::take(const std::string& folder) {
    const std::string real = real_path(folder);
    for (;;) {
        const int fd = open_folder(real);
        if (fd >= 0) {
            if (hold(fd, real)) refuse_while_made(real);
            return;
        }
        if (errno != ENOENT) throw cannot_lock(real, errno);
        // Not made yet: the folder it is to be made in stands for it until this process ends. Where
        // that cannot be made, neither can the folder, and its maker says why.
        const fs::path parent = fs::path(real).parent_path();
        if (make_folders(parent.string())) return;
        const int parent_fd = open_folder(parent.string());
        if (parent_fd < 0) throw cannot_lock(parent.string(), errno);
        if (!hold(parent_fd, real)) return;  // this process holds that folder already
        std::error_code ec;
        if (!fs::exists(real, ec)) return;
        // Made meanwhile by a process that has ended since: the folder's own lock is the one to hold.
        ::close(held_.back().fd);
        held_.pop_back();
    }
}

bool DataFolderLock::holds(int fd) const {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    for (const Held& held : held_) {
        if (held.device == st.st_dev && held.inode == st.st_ino) return true;
    }
    return false;
}

bool DataFolderLock::hold(int fd, const std::string& folder) {
    if (holds(fd)) {
        ::close(fd);
        return false;
    }
    const int failure = lock_now(fd, LOCK_EX);
    if (failure != 0) {
        const long pid = failure == EWOULDBLOCK ? holder_of(fd) : 0;
        ::close(fd);
        if (failure == EWOULDBLOCK) throw FolderInUse(folder, pid);
        throw cannot_lock(folder, failure);
    }
    struct stat st {};
    ::fstat(fd, &st);
    held_.push_back({st.st_dev, st.st_ino, fd});
    return true;
}

void DataFolderLock::refuse_while_made(const std::string& folder) const {
    const int fd = open_folder(fs::path(folder).parent_path().string());
    if (fd < 0) return;
    // A shared lock, given back at once: it is had unless a maker holds the folder.
    const int failure = holds(fd) ? 0 : lock_now(fd, LOCK_SH);
    const long pid = failure == EWOULDBLOCK ? holder_of(fd) : 0;
    ::close(fd);
    if (failure == EWOULDBLOCK) throw FolderInUse(folder, pid);
}

void DataFolderLock::release_all() noexcept {
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) ::close(it->fd);
    held_.clear();
}

}  // namespace vexmoro::platform
