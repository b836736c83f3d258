#pragma once
// Where the application's files live. The application root is the folder that holds data/: found
// by walking up from the running executable's real location, or given by the environment variable
// VEXMORO_ROOT. A data folder of another name or place can be chosen for the whole process.
//
// The data folder beside the program holds the shipped files, which an update replaces: what the
// program writes then goes to the person's own data folder (user_data_path), and the shipped files
// are read for everything the person did not change. A data folder given with VEXMORO_ROOT or
// chosen for the process is read and written directly. Which file of which folder a data file is
// read from and written to is tools/data_folder.hpp's.
#include <optional>
#include <string>

namespace vexmoro {

// Absolute, normalised application root, computed on first use and then kept.
std::string application_root();
// The data folder: the one chosen with set_data_folder, else application_root() + "/data".
std::string data_path();
// Makes `folder` the data folder of the process (any name, anywhere); the application root, where
// help.txt and the program's own files lie, stays as found. An empty text goes back to the default.
void set_data_folder(const std::string& folder);
// The walk of application_root(): the nearest folder, from `start` upwards, that holds a data/
// folder; `start` itself when none does (so every file is then reported missing there).
std::string find_application_root(const std::string& start);
// The person's own data folder, $XDG_DATA_HOME/vexmoro (by default ~/.local/share/vexmoro), while
// the data folder is the one beside the program; none when it was given with VEXMORO_ROOT or chosen
// with set_data_folder, or when no home folder is known.
std::optional<std::string> user_data_path();
// The environment variable that chose user_data_path(): "XDG_DATA_HOME", or "HOME" when
// XDG_DATA_HOME is not set to an absolute path.
std::string user_data_home_variable();
// The person's own folder for what the program notes of its runs (not data it reads),
// $XDG_STATE_HOME/vexmoro (by default ~/.local/state/vexmoro); none when no home folder is known.
std::optional<std::string> user_state_path();

// Joins path parts with the platform separator; empty parts are skipped.
std::string join_path(const std::string& a, const std::string& b);

// Forgets the computed root so the next use looks again (tests switch VEXMORO_ROOT between cases).
void reset_data_path();

}  // namespace vexmoro
