#pragma once
// Where the application's files live. The application root is the folder that holds data/: found
// by walking up from the running executable's real location, or given by the environment variable
// VEXMORO_ROOT. A data folder of another name or place can be chosen for the whole process.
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
// Joins path parts with the platform separator; empty parts are skipped.
std::string join_path(const std::string& a, const std::string& b);

// Forgets the computed root so the next use looks again (tests switch VEXMORO_ROOT between cases).
void reset_data_path();

}  // namespace vexmoro
