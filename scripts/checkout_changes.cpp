/*
 * Carries changes made in a checkout's data folder over to the person's own folder. GitHistory
 * asks git which files differ from the last commit and what they held there; keep_checkout_changes
 * copies each one out and only then puts the checkout back. That order matters: if a copy cannot
 * be written, the exception leaves the loop while the changed file is still in the checkout. The
 * loop knows git just through the CheckoutHistory interface, so another history can take its
 * place.
 */
#include "checkout_changes.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "common/errors.hpp"
#include "common/file_kind.hpp"
#include "common/file_save.hpp"
#include "common/formatting.hpp"
#include "common/json.hpp"
#include "common/paths.hpp"
#include "platform/process_shell.hpp"
#include "tools/data_folder.hpp"
#include "tools/json_editors/data_file.hpp"

namespace vexmoro {

namespace fs = std::filesystem;

namespace {

class GitHistory : public CheckoutHistory {
public:
    explicit GitHistory(std::string root) : root_(std::move(root)) {}

    std::vector<std::string> changed_data_files() override {
        // With -z names come unquoted and end in NUL, so blanks and line breaks in them do no
        // harm. --no-renames keeps one path to an entry, and --untracked-files=all names the files
        // inside a new folder instead of the folder alone.
        const auto status = git({"status", "--porcelain=v1", "-z", "--untracked-files=all", "--no-renames", "--", "data"});
        std::vector<std::string> files;
        // A failed git call looks the same to the caller as a folder without changes.
        if (!status) return files;
        // Entries "XY data/<file>", each ended by a NUL.
        std::size_t start = 0;
        while (start < status->size()) {
            const std::size_t end = status->find('\0', start);
            const std::string entry = status->substr(start, end - start);
            start = end == std::string::npos ? status->size() : end + 1;
            // Two status letters and a blank come before the path, so "data/" starts at 3 and the
            // name at 8: " M data/config.json" gives "config.json".
            if (entry.size() > 8 && entry.compare(3, 5, "data/") == 0) files.push_back(entry.substr(8));
        }
        return files;
    }

    std::optional<std::string> committed(const std::string& relative) override {
        return git({"show", "HEAD:data/" + relative});
    }

    bool restore(const std::string& relative) override {
        return git({"checkout", "HEAD", "--", "data/" + relative}).has_value();
    }

private:
    std::optional<std::string> git(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"git", "-C", root_});
        return platform::program_output(arguments);
    }

    std::string root_;
};

void write_new(const std::string& path, const std::string& text) {
    make_folders_for(path);
    write_file_atomically(path, text);
}

// Why the file at `file` cannot be taken over, as the line names it; none for a regular file.
std::optional<std::string> why_left(const std::string& file) {
    struct stat seen {};
    // lstat looks at a link itself, not at its target. A file that cannot be examined also gives
    // none here and is left to the read that follows.
    if (::lstat(file.c_str(), &seen) != 0 || S_ISREG(seen.st_mode)) return std::nullopt;
    return S_ISLNK(seen.st_mode) ? "a symbolic link" : special_file_kind(seen.st_mode);
}

bool there(const std::string& file) {
    struct stat seen {};
    // A link whose target is missing still counts as there, so it is not mistaken for a removed
    // file.
    return ::lstat(file.c_str(), &seen) == 0;
}

}  // namespace

std::unique_ptr<CheckoutHistory> git_history(const std::string& root) {
    std::error_code ec;
    if (!fs::exists(fs::path(root) / ".git", ec)) return nullptr;
    // A repository without a commit has no HEAD to compare with, so it counts as having no
    // history.
    if (!platform::program_output({"git", "-C", root, "rev-parse", "--verify", "--quiet", "HEAD"})) return nullptr;
    return std::make_unique<GitHistory>(root);
}

void keep_checkout_changes(const std::string& user_folder, const std::string& data_folder, CheckoutHistory* history,
                           std::ostream& notice) {
    // Made before the null check, so the folder exists afterwards even when there is nothing to
    // move.
    make_personal_folder(user_folder);
    if (!history) return;
    std::error_code ec;
    std::string moved, left;
    for (const std::string& relative : history->changed_data_files()) {
        // A temporary that a killed save left is no change of the person's; the next save removes it.
        const std::string name = fs::path(relative).filename().string();
        // The name is empty for a path that ends in a slash, which git prints for a repository
        // nested in the folder.
        if (name.empty() || name.front() == '.') continue;
        const std::string file = join_path(data_folder, relative);
        const std::optional<std::string> committed = history->committed(relative);
        if (!there(file)) {
            if (committed) history->restore(relative);  // removed from the checkout: back as committed
            continue;
        }
        // What is no regular file (a link to a models folder, a FIFO) is the person's and stays.
        std::optional<std::string> why = why_left(file);
        std::optional<std::string> bytes;
        if (!why) {
            try {
                // A read error becomes the reason shown in the notice, so one unreadable file does
                // not stop the others from being moved.
                bytes = read_data_file(file);
            } catch (const OSError& e) {
                why = e.what();
            }
        }
        if (why) {
            left += (left.empty() ? "" : ", ") + printable_text(relative) + " (" + *why + ")";
            continue;
        }
        if (!bytes) continue;  // gone meanwhile
        write_new(join_path(user_folder, relative), *bytes);
        // A file that the commit lacks has no shipped state, so it gets no second copy; the same
        // goes for files other than JSON.
        if (committed && fs::path(relative).extension() == ".json")
            write_new(join_path(join_path(user_folder, DataFile::kShippedFolder), relative), *committed);
        moved += (moved.empty() ? "" : ", ") + printable_text(relative);
        // Back as committed; a file of the person's own making goes from the checkout (it was moved).
        if (committed) {
            history->restore(relative);
        } else {
            // Git has no committed state to check out for this file, so it is deleted directly.
            // The error code overload keeps a failed removal from ending the loop.
            fs::remove(file, ec);
        }
    }
    // Files that were merely removed from the checkout and put back are not in this list, so they
    // cause no notice.
    if (!moved.empty())
        notice << "Your changes to the data folder " << printable_text(data_folder) << " (" << moved << ") are kept in "
               << printable_text(user_folder)
               << " from now on; the data folder is as shipped again, so that an update (git pull) can change it"
               << std::endl;
    if (!left.empty())
        notice << "These stay where they are in the data folder " << printable_text(data_folder)
               << ", as only regular files are taken over into " << printable_text(user_folder) << ": " << left
               << std::endl;
}

}  // namespace vexmoro
