#pragma once
// The built program as a person has it in a checkout of their own: a temporary folder holding the
// program at build/vexmoro_api (a hard link, or a copy), the shipped data/ (JSON files copied,
// models linked), the setup's .deps (linked), and a home of its own. Run from there, the program
// reads the shipped files beside it and keeps the person's changes in that home's data folder,
// never in the real home.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/program_process.hpp"

namespace vexmoro::testing {

class InstalledProgram {
public:
    InstalledProgram() {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "vexmoro-installed-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        dir_ = pattern;
        const std::string source = VEXMORO_SOURCE_DIR;
        fs::create_directories(root() + "/build");
        std::error_code ec;
        fs::create_hard_link(program(), executable(), ec);
        if (ec) fs::copy_file(program(), executable());
        fs::create_directories(data_dir());
        for (const auto& entry : fs::directory_iterator(source + "/data")) {
            const fs::path target = data_dir() + "/" + entry.path().filename().string();
            if (entry.path().filename() == "ml_models") fs::create_directory_symlink(fs::canonical(entry.path()), target);
            else if (entry.is_regular_file()) fs::copy_file(entry.path(), target);
        }
        fs::create_directory_symlink(fs::canonical(source + "/.deps"), root() + "/.deps");
        fs::create_directories(home() + "/run");
        std::ofstream(root() + "/.gitignore") << "/build/\n/.deps\n/data/ml_models\n";
    }
    ~InstalledProgram() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    InstalledProgram(const InstalledProgram&) = delete;
    InstalledProgram& operator=(const InstalledProgram&) = delete;

    std::string root() const { return dir_ + "/checkout"; }
    std::string data_dir() const { return root() + "/data"; }
    std::string home() const { return dir_ + "/home"; }
    std::string user_dir() const { return home() + "/.local/share/vexmoro"; }
    std::string executable() const { return root() + "/build/vexmoro_api"; }

    // The environment of a run: this home, no display (unless `display`), no data folder given.
    std::vector<std::pair<std::string, std::string>> environment(bool display = false) const {
        return {{"HOME", home()},
                {"XDG_DATA_HOME", ""},
                {"XDG_RUNTIME_DIR", home() + "/run"},
                {"VEXMORO_ROOT", ""},
                {"DISPLAY", display ? (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") : ""}};
    }
    // Starts the program with `arguments` in the checkout.
    std::unique_ptr<ProgramProcess> start(const std::vector<std::string>& arguments) const {
        return std::make_unique<ProgramProcess>(arguments, environment(), executable());
    }
    ProgramEnd run(const std::vector<std::string>& arguments, double seconds = 120) const {
        return ProgramProcess(arguments, environment(), executable()).wait(seconds);
    }

    // Runs git in the checkout (with a fixed author) and returns its status; its output in `out`.
    int git(const std::string& arguments, std::string* out = nullptr) const {
        const std::string file = dir_ + "/git.txt";
        const int status = std::system(("git -C '" + root() + "' -c user.name=Test -c user.email=test@example.org " +
                                        arguments + " > '" + file + "' 2>&1")
                                           .c_str());
        if (out) *out = read_text(file);
        return status;
    }

private:
    std::string dir_;
};

}  // namespace vexmoro::testing
