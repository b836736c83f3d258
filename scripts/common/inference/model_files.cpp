#include "common/inference/model_files.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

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
    fs::path rel = fs::path("data") / "ml_models" / relative;
    if (auto found = find_below_roots(rel)) return found->string();
    auto roots = candidate_roots();
    return (roots.empty() ? rel : roots.front() / rel).string();
}

std::string onnxruntime_library() {
    if (const char* lib = std::getenv("VEXMORO_ONNXRUNTIME"); lib && *lib) return lib;
    fs::path rel = fs::path(".deps") / "onnxruntime" / "libonnxruntime.so.1";
    if (auto found = find_below_roots(rel)) return found->string();
    return "libonnxruntime.so.1";  // let the dynamic loader search its own paths
}

}  // namespace vexmoro::inference
