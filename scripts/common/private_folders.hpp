#pragma once
// Folders made for this user alone, as per-user data should be: the one folder maker of the data
// folders and of the lock that guards them.
#include <optional>
#include <string>

namespace vexmoro {

// Why a folder could not be made: the folder that failed and the system's reason.
struct FolderFailure {
    std::string folder;
    std::string reason;
};

// Makes `folder` and the missing folders above it, each made here the person's alone; nothing when
// they exist. The first one that could not be made, when one could not.
std::optional<FolderFailure> make_folders(const std::string& folder);

}  // namespace vexmoro
