#include "tools/json_editors/data_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/errors.hpp"
#include "common/file_save.hpp"
#include "common/json.hpp"
#include "common/paths.hpp"
#include "tools/json_editors/document_merge.hpp"

namespace vexmoro {

namespace fs = std::filesystem;

namespace {

bool present(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::optional<Value> read_if_present(const std::optional<std::string>& path) {
    if (!path || !present(*path)) return std::nullopt;
    return read_json_file(*path);
}

// Makes `folder` and the missing folders above it; a folder made here is the person's alone, as
// per-user data should be.
void make_folders(const fs::path& folder, const std::string& file) {
    std::error_code ec;
    if (folder.empty() || fs::is_directory(folder, ec)) return;
    if (folder.has_parent_path() && folder.parent_path() != folder) make_folders(folder.parent_path(), file);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw OSError("Cannot write " + file + ": cannot make the folder " + folder.string() + ": " +
                      std::error_code(errno, std::generic_category()).message());
}

}  // namespace

DataFile::DataFile(const std::string& relative) : DataFile(relative, data_path(), user_data_path()) {}

DataFile::DataFile(const std::string& relative, const std::string& data_folder, std::optional<std::string> user_folder)
    : shipped_(join_path(data_folder, relative)) {
    if (user_folder) {
        mine_ = join_path(*user_folder, relative);
        base_ = join_path(join_path(*user_folder, kShippedFolder), relative);
    }
}

bool DataFile::exists() const { return present(shipped_) || (mine_ && present(*mine_)); }

Value DataFile::read() {
    if (!mine_) return read_json_file(shipped_);
    const std::optional<Value> mine = read_if_present(mine_);
    const std::optional<Value> shipped = read_if_present(shipped_);
    shipped_text_.reset();
    if (shipped) shipped_text_ = dump_json(*shipped);
    if (!mine) return *shipped;
    if (!shipped) return *mine;
    const std::optional<Value> base = read_if_present(base_);
    return merge_documents(base ? &*base : nullptr, *mine, *shipped);
}

void DataFile::write(const std::string& text) {
    if (!mine_) {
        write_file_atomically(shipped_, text);
        return;
    }
    make_folders(fs::path(*mine_).parent_path(), *mine_);
    // The copy first: a save cut short between the two leaves the shipped file it was merged with
    // before, under which what the copy holds of the shipped values still counts as shipped.
    write_file_atomically(*mine_, text);
    if (!shipped_text_) return;
    make_folders(fs::path(*base_).parent_path(), *base_);
    write_file_atomically(*base_, *shipped_text_);
}

std::vector<std::string> DataFile::written_files() const {
    if (!mine_) return {shipped_};
    return {*mine_, *base_};
}

}  // namespace vexmoro
