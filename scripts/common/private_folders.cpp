/*
 * Creates a folder path from the top down: the recursion makes the parent first and passes the
 * first failure up unchanged.
 */
#include "common/private_folders.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vexmoro {

namespace fs = std::filesystem;

std::optional<FolderFailure> make_folders(const std::string& folder) {
    const fs::path path(folder);
    std::error_code ec;
    if (path.empty() || fs::is_directory(path, ec)) return std::nullopt;
    // The root folder is its own parent, so the comparison ends the recursion there.
    if (path.has_parent_path() && path.parent_path() != path) {
        if (auto failed = make_folders(path.parent_path().string())) return failed;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return FolderFailure{folder, std::error_code(errno, std::generic_category()).message()};
    return std::nullopt;
}

}  // namespace vexmoro
