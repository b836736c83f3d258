#include "common/help_file.hpp"

#include <filesystem>

#include "common/paths.hpp"

namespace vexmoro {

std::string help_file_path() {
    const std::string path = "help.txt";
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
    const std::string beside_data = join_path(application_root(), "help.txt");
    return std::filesystem::exists(beside_data, ec) ? beside_data : path;
}

}  // namespace vexmoro
