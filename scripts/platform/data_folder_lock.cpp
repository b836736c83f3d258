#include "platform/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/errors.hpp"

namespace vexmoro::platform {

namespace fs = std::filesystem;

namespace {

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// The person's runtime folder for Vexmoro: made when missing, and refused unless it is a folder of
// this user's that nobody else may write.
std::string runtime_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime && runtime[0] == '/' ? std::string(runtime) + "/vexmoro"
                                                             : "/tmp/vexmoro-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw OSError(system_error("Cannot make " + folder + ", where Vexmoro keeps the locks of its data folders"));
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        throw OSError(system_error("Cannot use " + folder + ", where Vexmoro keeps the locks of its data folders"));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 022) != 0)
        throw OSError("Cannot use " + folder + " for the locks of Vexmoro's data folders: it must be a folder of "
                      "yours that nobody else can write");
    return folder;
}

std::string real_path(const std::string& folder) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(fs::absolute(folder), ec);
    return ec ? fs::absolute(folder).lexically_normal().string() : real.string();
}

// FNV-1a: a stable name for a path of any length.
std::string name_of(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.lock", static_cast<unsigned long long>(hash));
    return name;
}

// The process that holds the lock, as it wrote itself into the file; 0 when it has not yet.
long holder_of(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

bool same_file(int fd, const std::string& path) {
    struct stat open_file {}, named {};
    return ::fstat(fd, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
           open_file.st_ino == named.st_ino;
}

}  // namespace

FolderInUse::FolderInUse(const std::string& folder, long pid)
    : std::runtime_error("Vexmoro already runs with the data folder " + folder +
                         (pid > 0 ? " (process " + std::to_string(pid) + ")" : "") +
                         ": stop it first, or give this one another data folder with --data"),
      folder_(folder),
      pid_(pid) {}

std::string DataFolderLock::lock_file(const std::string& folder) {
    return runtime_folder() + "/" + name_of(real_path(folder));
}

DataFolderLock::DataFolderLock(const std::vector<std::string>& folders) {
    try {
        for (const std::string& folder : folders) {
            const std::string path = lock_file(folder);
            bool taken = false;
            for (const Held& held : held_) taken = taken || held.path == path;
            while (!taken) {
                const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
                if (fd < 0) throw OSError(system_error("Cannot open the lock file " + path));
                if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                    if (errno != EWOULDBLOCK) {
                        const std::string why = system_error("Cannot lock " + path);
                        ::close(fd);
                        throw OSError(why);
                    }
                    // The holder writes its id right after it has the lock.
                    long pid = holder_of(fd);
                    for (int i = 0; pid == 0 && i < 50; ++i) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        pid = holder_of(fd);
                    }
                    ::close(fd);
                    throw FolderInUse(real_path(folder), pid);
                }
                // A holder that just ended removed the file this one opened: lock the new file.
                if (!same_file(fd, path)) {
                    ::close(fd);
                    continue;
                }
                held_.push_back({path, fd});
                const std::string text = std::to_string(::getpid()) + "\n" + real_path(folder) + "\n";
                if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) < 0)
                    throw OSError(system_error("Cannot write the lock file " + path));
                taken = true;
            }
        }
    } catch (...) {
        release_all();
        throw;
    }
}

DataFolderLock::~DataFolderLock() { release_all(); }

void DataFolderLock::release_all() noexcept {
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
        // Removed while still locked, so no other process can take a file that is going away.
        ::unlink(it->path.c_str());
        ::close(it->fd);
    }
    held_.clear();
}

}  // namespace vexmoro::platform
