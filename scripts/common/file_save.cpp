/*
 * Replaces a file's content in one step, so that a reader finds either the old text or the new,
 * not half of one. A save follows symbolic links to the real file, writes a hidden temporary
 * beside it, gives that the original's owner, group and mode, flushes it and renames it over the
 * target. The temporary's name depends only on the target, so the cleanup functions can find what
 * a killed save left. Saves and removals take the same mutex, as a removal could otherwise delete
 * a temporary still being written.
 */
#include "common/file_save.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "common/errors.hpp"
#include "common/formatting.hpp"

namespace vexmoro {

namespace {

// Saves of one process never overlap: two of the same file would share its temporary.
std::mutex& save_mutex() {
    static std::mutex m;
    return m;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path leads to through symbolic links of its last part (a dangling link included).
std::string link_target(const std::string& path) {
    std::string current = path;
    // A cycle such as a -> b -> a would never end, so the walk gives up after 40 links and reports
    // ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        // Some file systems report size 0 for a link, hence the fallback of 255.
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (n < 0) return current;
        std::string next(buffer.data(), static_cast<std::size_t>(n));
        // A relative link counts from the folder that holds it: /a/b pointing to c leads to /a/c.
        current = next.front() == '/' ? next : folder_of(current) + "/" + next;
    }
    throw OSError("Cannot write " + printable_text(path) + ": " + std::strerror(ELOOP));
}

std::string temporary_beside(const std::string& target) {
    // data/x.json gives data/.x.json.tmp. Staying in the target's folder keeps both on one file
    // system, which rename needs.
    return folder_of(target) + "/." + name_of(target) + ".tmp";
}

// `shown`: the file as the messages name it, made fit for a terminal.
class TemporaryFile {
public:
    TemporaryFile(const std::string& path, const std::string& shown) : path_(path), shown_(shown) {
        if (::unlink(path_.c_str()) != 0 && errno != ENOENT) fail(errno);  // left by a killed save
        // O_EXCL refuses a name that reappeared since the unlink, and 0600 keeps the text private
        // until the final mode is set.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) throw OSError("Cannot write " + shown_ + ": " + std::strerror(errno));
        created_ = true;
    }
    // After a failed save this removes the temporary; after a successful one both conditions are
    // false.
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (created_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void write_all(const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t w = ::write(fd_, text.data() + done, text.size() - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                fail(errno);
            }
            // write may take only part of the text, so the next round goes on from there.
            done += static_cast<std::size_t>(w);
        }
    }

    // Owner and group first: changing them may clear the set-id bits that the mode then sets.
    void take_over(const struct stat& original) {
        // Without the privilege to give the file back to another owner the save fails here, with
        // the original still untouched.
        if (::fchown(fd_, original.st_uid, original.st_gid) != 0) fail(errno, "cannot keep its owner and group");
        if (::fchmod(fd_, original.st_mode & 07777) != 0) fail(errno);
    }
    void set_mode(mode_t mode) {
        if (::fchmod(fd_, mode) != 0) fail(errno);
    }

    void finish_as(const std::string& target) {
        // Flushed before the rename, or a crash could leave the new name on a file whose text
        // never reached the disk.
        if (::fsync(fd_) != 0) fail(errno);
        const int fd = fd_;
        // Cleared before close, so that the destructor does not close the same descriptor again if
        // close fails.
        fd_ = -1;
        if (::close(fd) != 0) fail(errno);
        if (::rename(path_.c_str(), target.c_str()) != 0) fail(errno);
        // The temporary's name is gone now, so the destructor has nothing to unlink.
        created_ = false;
        sync_folder(folder_of(target));
    }

private:
    // With `what` the system's reason goes in brackets: "Cannot write f: cannot keep its owner and
    // group (Operation not permitted)".
    [[noreturn]] void fail(int err, const std::string& what = "") {
        throw OSError("Cannot write " + shown_ + ": " + (what.empty() ? "" : what + " (") + std::strerror(err) +
                      (what.empty() ? "" : ")"));
    }

    // The rename is only durable once the folder is on disk too; a failure here loses nothing.
    static void sync_folder(const std::string& folder) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        ::fsync(fd);
        ::close(fd);
    }

    std::string path_;
    std::string shown_;
    int fd_ = -1;
    bool created_ = false;
};

}  // namespace

std::string save_temporary_path(const std::string& path) { return temporary_beside(link_target(path)); }

void write_file_atomically(const std::string& path, const std::string& text) {
    std::lock_guard<std::mutex> lock(save_mutex());
    const std::string target = link_target(path);
    struct stat original {};
    const bool exists = ::stat(target.c_str(), &original) == 0;
    if (exists) {
        if (!S_ISREG(original.st_mode)) throw OSError("Cannot write " + printable_text(path) + ": not a regular file");
        // Root may write anywhere; a file that grants nobody write permission is still kept.
        if ((original.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
            throw OSError("Cannot write " + printable_text(path) + ": " + std::strerror(EACCES));
    }
    TemporaryFile temporary(temporary_beside(target), printable_text(path));
    temporary.write_all(text);
    // fchmod ignores the umask, so a new file gets exactly 0644.
    if (exists)
        temporary.take_over(original);
    else
        temporary.set_mode(0644);
    temporary.finish_as(target);
}

void remove_leftover_save(const std::string& path) {
    // The mutex is not recursive: save_temporary_path can be called under it because it takes no
    // lock itself.
    std::lock_guard<std::mutex> lock(save_mutex());
    ::unlink(save_temporary_path(path).c_str());
}

void remove_leftover_saves_in(const std::string& folder) {
    std::error_code ec;
    // A folder that is missing or cannot be read ends the walk quietly through ec.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().extension() == ".json" && !it->path().filename().string().starts_with("."))
            remove_leftover_save(it->path().string());
    }
}

}  // namespace vexmoro
