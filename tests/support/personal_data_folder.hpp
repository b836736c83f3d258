#pragma once
// The data folders in this process as a person has them: the shipped files in the data folder
// beside the program (the repository's data/, found from the test's own place; only read), and
// the person's own data folder in a fresh XDG_DATA_HOME. While it lives VEXMORO_ROOT is unset, and
// the caches are reset as it comes and goes, so the next use finds the folders anew.
#include <filesystem>
#include <string>

#include "common/paths.hpp"
#include "support/data_root.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

namespace vexmoro::testing {

class PersonalDataFolder {
public:
    PersonalDataFolder() { ScopedDataRoot::reset_caches(); }
    ~PersonalDataFolder() { ScopedDataRoot::reset_caches(); }
    PersonalDataFolder(const PersonalDataFolder&) = delete;
    PersonalDataFolder& operator=(const PersonalDataFolder&) = delete;

    // Whether the shipped folder was found (a build tree outside the sources finds none).
    bool found() const { return std::filesystem::exists(shipped("config.json")); }
    std::string shipped(const std::string& relative) const { return join_path(data_path(), relative); }
    std::string personal() const { return home_.path() + "/vexmoro"; }
    std::string mine(const std::string& relative) const { return join_path(personal(), relative); }

private:
    TempFolder home_{"vexmoro-home"};
    ScopedEnv root_{"VEXMORO_ROOT", nullptr};
    ScopedEnv data_home_{"XDG_DATA_HOME", home_.path().c_str()};
};

}  // namespace vexmoro::testing
