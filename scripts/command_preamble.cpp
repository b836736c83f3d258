#include "command_preamble.hpp"

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "checkout_changes.hpp"
#include "common/errors.hpp"
#include "common/file_save.hpp"
#include "common/paths.hpp"
#include "stop_signals.hpp"
#include "tools/config.hpp"
#include "tools/data_folder.hpp"
#include "tools/video_playback.hpp"
#include "vexmoro_api.hpp"

namespace vexmoro {

namespace {

void check_video(const CommandLine& line) {
    if (!line.video || line.command == CommandLine::Command::record_gesture) return;
    if (auto why = VideoPlaybackFactory::unplayable(*line.video))
        throw UsageError("--video: cannot play " + quoted_argument(*line.video) + ": " + *why);
}

// The locks of the folders this run reads and writes (the data folder, and the person's own data
// folder), held until the command ends.
std::unique_ptr<platform::DataFolderLock> hold_data_folders(const DataFolders& folders) {
    std::vector<std::string> locked{folders.data};
    if (folders.personal) locked.push_back(*folders.personal);
    return std::make_unique<platform::DataFolderLock>(locked);
}

// The first run with the person's own data folder makes it, with what the person changed in the
// checkout's data folder; a stop signal waits until that is done. False when one came meanwhile.
bool take_over_checkout_changes(const DataFolders& folders) {
    std::error_code ec;
    if (!folders.personal || std::filesystem::exists(*folders.personal, ec)) return true;
    stop_signals::defer(true);
    const std::unique_ptr<CheckoutHistory> history = git_history(application_root());
    try {
        keep_checkout_changes(*folders.personal, folders.data, history.get(), std::cerr);
    } catch (...) {
        stop_signals::defer(false);
        throw;
    }
    stop_signals::defer(false);
    return !stop_signals::pending();
}

}  // namespace

void choose_data_folder(const CommandLine& line) {
    if (!line.data) return;
    std::error_code ec;
    if (!std::filesystem::is_directory(*line.data, ec))
        throw UsageError("--data: " + quoted_argument(*line.data) + " is not a folder");
    set_data_folder(*line.data);
}

std::unique_ptr<platform::DataFolderLock> open_data_folder(const CommandLine& line) {
    choose_data_folder(line);
    check_video(line);
    const DataFolders folders = DataFolders::current();
    std::unique_ptr<platform::DataFolderLock> lock = hold_data_folders(folders);
    if (!take_over_checkout_changes(folders)) return nullptr;
    // What a killed save left is gone before anything is saved.
    remove_leftover_saves_in(folders.data);
    if (folders.personal) remove_leftover_saves_in(*folders.personal);
    Config::getinstance().take_missing_settings();
    VexmoroAPI::define();
    return lock;
}

int report_failure(const std::exception& e) {
    if (dynamic_cast<const UsageError*>(&e)) {
        std::cerr << kProgramName << ": " << e.what() << "\nTry '" << kProgramName << " --help' for more information."
                  << std::endl;
        return 2;
    }
    if (dynamic_cast<const platform::FolderInUse*>(&e)) {
        std::cerr << kProgramName << ": " << e.what() << std::endl;
        return 1;
    }
    // The way the console shows a failure: its kind, then its message.
    if (const auto* error = dynamic_cast<const Error*>(&e)) {
        std::cerr << error->kind() << ": " << error->what() << std::endl;
    } else {
        std::cerr << "Error: " << e.what() << std::endl;
    }
    return 1;
}

}  // namespace vexmoro
