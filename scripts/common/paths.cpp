/*
 * Finds the folders the program works with, from environment variables, the executable's place and
 * the folder chosen for the process. The root and data paths are computed once under root_mutex
 * and kept, so a changed VEXMORO_ROOT shows in them only after reset_data_path(). The user data
 * and state paths read the environment anew on each call. Nothing here creates a folder.
 */
#include "common/paths.hpp"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

namespace vexmoro {

namespace fs = std::filesystem;

namespace {

// Guards the three texts below. find_root() runs with it held, so it must not call
// application_root() or data_path(): the mutex is not recursive.
std::mutex root_mutex;
std::optional<std::string> root_cache;
std::optional<std::string> data_cache;
std::optional<std::string> chosen_data_folder;  // outlives reset_data_path: the process's choice

std::string find_root() {
    if (const char* env = std::getenv("VEXMORO_ROOT"); env && *env)
        return fs::absolute(fs::path(env)).lexically_normal().string();
    std::error_code ec;
    // The canonical path follows links, so a linked program still starts the walk at its real
    // file; when that path cannot be read, the walk starts from the current folder.
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    return find_application_root((ec ? fs::current_path() : exe.parent_path()).string());
}

// $<variable> when it is an absolute path (a relative one is to be ignored), else $HOME/<fallback>;
// none without a home.
std::optional<std::string> xdg_home(const char* variable, const char* fallback) {
    if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/') return std::string(xdg);
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home) + "/" + fallback;
    return std::nullopt;
}

std::optional<std::string> xdg_data_home() { return xdg_home("XDG_DATA_HOME", ".local/share"); }

// A lone / is kept: /opt/app/ becomes /opt/app, but the root folder stays /.
std::string strip_trailing_separator(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

std::string find_application_root(const std::string& start_folder) {
    const fs::path start = fs::absolute(fs::path(start_folder)).lexically_normal();
    std::error_code ec;
    // From /opt/app/bin this tests /opt/app/bin/data, /opt/app/data, /opt/data and /data in turn.
    // The root folder is its own parent, so the loop needs the break.
    for (fs::path dir = start;; dir = dir.parent_path()) {
        if (fs::is_directory(dir / "data", ec)) return strip_trailing_separator(dir.string());
        if (dir == dir.root_path() || dir.empty()) break;
    }
    return strip_trailing_separator(start.string());
}

std::string application_root() {
    std::lock_guard<std::mutex> lock(root_mutex);
    if (!root_cache) root_cache = strip_trailing_separator(find_root());
    return *root_cache;
}

std::string data_path() {
    std::lock_guard<std::mutex> lock(root_mutex);
    // Tested before the caches, so a folder chosen later wins over an already computed path.
    if (chosen_data_folder) return *chosen_data_folder;
    if (!root_cache) root_cache = strip_trailing_separator(find_root());
    if (!data_cache) data_cache = join_path(*root_cache, "data");
    return *data_cache;
}

std::optional<std::string> user_data_path() {
    {
        std::lock_guard<std::mutex> lock(root_mutex);
        if (chosen_data_folder) return std::nullopt;
    }
    if (const char* env = std::getenv("VEXMORO_ROOT"); env && *env) return std::nullopt;
    const std::optional<std::string> home = xdg_data_home();
    if (!home) return std::nullopt;
    return fs::path(*home + "/vexmoro").lexically_normal().string();
}

std::string user_data_home_variable() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    return xdg && xdg[0] == '/' ? "XDG_DATA_HOME" : "HOME";
}

std::optional<std::string> user_state_path() {
    const std::optional<std::string> home = xdg_home("XDG_STATE_HOME", ".local/state");
    if (!home) return std::nullopt;
    return fs::path(*home + "/vexmoro").lexically_normal().string();
}

void set_data_folder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(root_mutex);
    if (folder.empty()) {
        chosen_data_folder.reset();
    } else {
        // Made absolute now, so a later change of the current folder does not move it.
        chosen_data_folder = strip_trailing_separator(fs::absolute(fs::path(folder)).lexically_normal().string());
    }
}

std::string join_path(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

void reset_data_path() {
    std::lock_guard<std::mutex> lock(root_mutex);
    root_cache.reset();
    data_cache.reset();
}

}  // namespace vexmoro
