/*
 * Works out which folders a run reads and writes, makes them, and tells the person when something
 * about them goes wrong. DataFolders::current gathers the paths and offers a shipped fallback only
 * when no personal folder is in use. make_folders_for and make_personal_folder turn the failure
 * that make_folders returns into an OSError, while write_note answers the same failure with
 * nullopt, so a note that cannot be saved does not stop its caller.
 */
#include "tools/data_folder.hpp"

#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <system_error>

#include "common/errors.hpp"
#include "common/file_save.hpp"
#include "common/formatting.hpp"
#include "common/paths.hpp"

namespace vexmoro {

namespace fs = std::filesystem;

namespace {

// Compares resolved paths, so a way through a symbolic link equals the direct one. When either
// path cannot be resolved, the strings are compared as they stand.
bool same_folder(const std::string& a, const std::string& b) {
    std::error_code ec;
    const fs::path real_a = fs::weakly_canonical(a, ec);
    if (ec) return a == b;
    const fs::path real_b = fs::weakly_canonical(b, ec);
    return ec ? a == b : real_a == real_b;
}

}  // namespace

DataFolders DataFolders::current() {
    DataFolders folders{data_path(), user_data_path(), std::nullopt};
    if (!folders.personal) {
        const std::string beside_the_program = join_path(application_root(), "data");
        // A data folder that is itself the one beside the program gets no fallback: it would only
        // be searched twice.
        if (!same_folder(beside_the_program, folders.data)) folders.shipped = beside_the_program;
    }
    return folders;
}

void make_folders_for(const std::string& file) {
    if (const std::optional<FolderFailure> failed = make_folders(fs::path(file).parent_path().string()))
        throw OSError("Cannot write " + printable_text(file) + ": cannot make the folder " + printable_text(failed->folder) +
                      ": " + failed->reason);
}

void make_personal_folder(const std::string& folder) {
    const std::optional<FolderFailure> failed = make_folders(folder);
    if (!failed) return;
    // A parent is named only when it is what failed: for /a/b/c with /a/b refused, the reason
    // starts "cannot make /a/b".
    const std::string why =
        failed->folder == folder ? failed->reason : "cannot make " + printable_text(failed->folder) + ": " + failed->reason;
    const std::string chosen_by = user_data_home_variable() == "XDG_DATA_HOME"
                                      ? "which XDG_DATA_HOME chose"
                                      : "which HOME chose (XDG_DATA_HOME is not set)";
    throw OSError("Cannot make your own data folder " + printable_text(folder) + ", " + chosen_by + ": " + why +
                  "; set XDG_DATA_HOME to a folder you can write, or give a data folder with --data");
}

void say_shipped_file_used(const std::string& missing, const std::string& used) {
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard<std::mutex> lock(mutex);
    // insert gives false for a path already said. The lock is held through the output too, so
    // notices from two threads do not mix.
    if (!said.insert(missing).second) return;
    std::cerr << printable_text(missing) << " is not there; the shipped file is used in its place: "
              << printable_text(used) << std::endl;
}

std::optional<std::string> write_note(const std::optional<std::string>& folder, const std::string& name,
                                      const std::string& text) {
    // make_folders returns a value on failure, so a filled optional here means there is no folder
    // to write in.
    if (!folder || make_folders(*folder)) return std::nullopt;
    const std::string file = join_path(*folder, name);
    try {
        write_file_atomically(file, text);
    } catch (const OSError&) {
        return std::nullopt;
    }
    return file;
}

}  // namespace vexmoro
