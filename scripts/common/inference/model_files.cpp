#include "common/inference/model_files.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/errors.hpp"
#include "common/formatting.hpp"
#include "common/json.hpp"
#include "common/paths.hpp"

namespace vexmoro::inference {
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> candidate_roots() {
    std::vector<fs::path> roots;
    if (const char* root = std::getenv("VEXMORO_ROOT"); root && *root) roots.emplace_back(root);
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
            roots.push_back(dir);
            if (dir == dir.root_path()) break;
        }
    }
    // A build tree outside the source tree: the test runner names the sources.
    if (const char* src = std::getenv("VEXMORO_SOURCE_DIR"); src && *src) roots.emplace_back(src);
    return roots;
}

std::optional<fs::path> find_below_roots(const fs::path& relative) {
    for (const auto& root : candidate_roots()) {
        std::error_code ec;
        if (fs::exists(root / relative, ec)) return root / relative;
    }
    return std::nullopt;
}

}  // namespace

std::string model_file(const std::string& relative) {
    // A data folder chosen for the process comes first; models it lacks are found as before.
    const fs::path chosen = fs::path(data_path()) / "ml_models" / relative;
    std::error_code ec;
    if (fs::exists(chosen, ec)) return chosen.string();
    fs::path rel = fs::path("data") / "ml_models" / relative;
    if (auto found = find_below_roots(rel)) return found->string();
    auto roots = candidate_roots();
    return (roots.empty() ? rel : roots.front() / rel).string();
}

std::string read_model_file(const std::string& path, const std::string& what) {
    std::optional<std::string> bytes = read_data_file(path, MAX_MODEL_FILE_BYTES);
    if (!bytes) throw FileNotFoundError(what + " not found: " + printable_text(path));
    return std::move(*bytes);
}

namespace {

// A library that setup put in .deps/<folder>/, or the one named by an environment variable; when
// it is nowhere, the bare name lets the dynamic loader search its own paths.
std::string setup_library(const char* variable, const char* folder, const char* name) {
    if (const char* lib = std::getenv(variable); lib && *lib) return lib;
    if (auto found = find_below_roots(fs::path(".deps") / folder / name)) return found->string();
    return name;
}

}  // namespace

std::string onnxruntime_library() { return setup_library("VEXMORO_ONNXRUNTIME", "onnxruntime", "libonnxruntime.so.1"); }

std::string vosk_library() { return setup_library("VEXMORO_VOSK", "vosk", "libvosk.so"); }

}  // namespace vexmoro::inference
