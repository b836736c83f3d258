#pragma once
// What each command that uses the data folder (start, calibrate, record-gesture) does before its
// own work, in one order for all of them, and how a command's failure ends the program.
#include <exception>
#include <memory>

#include "command_line.hpp"
#include "platform/data_folder_lock.hpp"

namespace vexmoro {

// Makes the folder given with --data the data folder of the process; UsageError when it is no folder.
void choose_data_folder(const CommandLine& line);

// In this order: chooses the data folder (--data), checks the video that stands for the camera
// (--video, but for record-gesture, whose recorder reads it), takes the locks of the folders the
// run reads and writes (before any data file is read, so a refused run changes nothing), makes the
// person's own data folder on the first run with what the person changed in the checkout's data
// folder (a stop signal waits until that is done), removes what killed saves left, takes the
// settings the configuration lacks from the shipped ones, and reads the data files of the modes,
// events and gestures. The locks, held until they go; none when a stop signal came meanwhile (the
// command ends with status 1). Throws UsageError, platform::FolderInUse or the failure that stopped it.
std::unique_ptr<platform::DataFolderLock> open_data_folder(const CommandLine& line);

// Says why a command failed on stderr and returns the exit status: 2 for a command line it cannot
// follow (with a hint to --help), 1 for anything else (another program holds the data folder, or
// the failure's kind and message).
int report_failure(const std::exception& e);

}  // namespace vexmoro
