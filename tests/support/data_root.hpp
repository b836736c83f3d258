#pragma once
// ScopedDataRoot: gives a test its own copy of the repository's data folder.
//
//   ScopedDataRoot root;                                   // copy of data/ in a fresh temp folder
//   root.set_config("general/camera/camera_nr", 1);        // change a setting (maps made as needed)
//   root.set("mode_controller.json", "current_mode", "x"); // ... in any data file
//   root.write_file("events.json", R"({"e": {}})");        // or replace a whole file
//   Config::getinstance().get_data("general/camera/camera_nr");  // reads the copy
//
// While it lives, VEXMORO_ROOT points at the temp folder. Construction, every change and destruction
// reset the Config singleton and the cached data path, so the next use reads the files again (do
// not keep references to the old Config or its editor across a change). JSON files are copied, other
// files (models) are linked, so tests stay fast. The destructor restores VEXMORO_ROOT and removes
// the temp folder.
#include <cstdlib>
#include <optional>
#include <string>

#include "common/value.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

namespace vexmoro::testing {

namespace {
// The repository's data folder: from the environment variable where it is set (ctest sets it; a
// run by hand can measure another data folder with it), else from the test's compile definition.
inline std::string default_data_source() {
    if (const char* dir = std::getenv("VEXMORO_SOURCE_DIR")) return std::string(dir) + "/data";
#ifdef VEXMORO_SOURCE_DIR
    return std::string(VEXMORO_SOURCE_DIR) + "/data";
#else
    return "";
#endif
}
}  // namespace

class ScopedDataRoot {
public:
    // Copies `source_data` (by default the repository's data/ folder).
    explicit ScopedDataRoot(const std::string& source_data = default_data_source());
    ~ScopedDataRoot();
    ScopedDataRoot(const ScopedDataRoot&) = delete;
    ScopedDataRoot& operator=(const ScopedDataRoot&) = delete;

    const std::string& root() const { return root_; }  // the folder holding data/
    std::string data_dir() const;                      // root() + "/data"
    std::string file(const std::string& relative) const;  // data_dir() + "/" + relative

    // Sets the value at a slash path in a data file, creating missing maps on the way.
    void set(const std::string& relative, const std::string& path, const Value& value);
    void set_config(const std::string& path, const Value& value) { set("config.json", path, value); }
    // Removes the member at a slash path (no-op when absent).
    void erase(const std::string& relative, const std::string& path);
    // Replaces or creates a whole file (subfolders made as needed).
    void write_file(const std::string& relative, const std::string& text);
    void write_json(const std::string& relative, const Value& document);
    void remove_file(const std::string& relative);

    std::string read_file(const std::string& relative) const;
    Value read_json(const std::string& relative) const;

    // Drops the Config singleton and the cached data path.
    static void reset_caches();

private:
    TempFolder folder_{"vexmoro-data"};
    const std::string root_ = folder_.path();
    std::optional<ScopedEnv> root_env_;
};

}  // namespace vexmoro::testing
