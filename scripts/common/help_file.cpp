/*
 * Looks for help.txt in two places and hands the one found to the caller's opener, turning a
 * missing file or the opener's Error into a console line and a false result.
 */
#include "common/help_file.hpp"

#include <filesystem>
#include <iostream>

#include "common/errors.hpp"
#include "common/formatting.hpp"
#include "common/paths.hpp"

namespace vexmoro {

namespace {

const char* const kHelpFile = "help.txt";

std::string beside_data() { return join_path(application_root(), kHelpFile); }

}  // namespace

std::string help_file_path() {
    std::error_code ec;
    if (std::filesystem::exists(kHelpFile, ec)) return kHelpFile;
    // With neither file present this gives the bare relative name, which open_help_file then finds
    // missing and reports.
    return std::filesystem::exists(beside_data(), ec) ? beside_data() : kHelpFile;
}

bool open_help_file(const std::function<void(const std::string&)>& open) {
    const std::string path = help_file_path();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        std::cerr << "Cannot open the help: there is no help.txt in the working folder or at "
                  << printable_text(beside_data()) << "; put the help.txt that comes with Vexmoro there" << std::endl;
        return false;
    }
    // Exceptions other than Error pass through to the caller.
    try {
        open(path);
    } catch (const Error& e) {
        std::cerr << "Cannot open the help file " << printable_text(path) << " (" << e.what()
                  << "): open it in a text editor" << std::endl;
        return false;
    }
    return true;
}

}  // namespace vexmoro
