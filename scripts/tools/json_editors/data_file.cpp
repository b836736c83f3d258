#include "tools/json_editors/data_file.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "common/errors.hpp"
#include "common/file_save.hpp"
#include "common/formatting.hpp"
#include "common/json.hpp"
#include "common/paths.hpp"
#include "tools/json_editors/document_merge.hpp"

namespace vexmoro {

namespace fs = std::filesystem;

namespace {

// What to do about a file that cannot be parsed, by whose file it is.
const char* const kCopyAdvice = "this is your own copy: mend it, or remove it to go back to the shipped file";
const char* const kShippedAdvice = "this is a shipped file: mend it, or put it back as shipped";
const char* const kBaseAdvice =
    "this is the shipped file as your copy was last saved with it: remove it, and your copy counts as yours whole";

bool present(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

Value parse_document(const std::string& path, const std::string& text, const std::string& advice) {
    try {
        return parse_json(text);
    } catch (const ValueError& e) {
        // The parser's reason, then what to do.
        throw ValueError(printable_text(path) + ": " + e.what() + "; " + advice);
    }
}

// A table as a document: one member for each line that holds anything, in order (a line read
// twice is one).
Value parse_table(const std::string&, const std::string& text, const std::string&) {
    Value rows = Value::map();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) rows.as_map().set(line, Value(true));
    }
    return rows;
}

std::string dump_table(const Value& rows) {
    std::string text;
    for (const auto& [line, kept] : rows.as_map()) text += line + "\n";
    return text;
}

std::string dump_document(const Value& document) { return dump_json(document); }

// A file taken as it is.
Value whole_text(const std::string&, const std::string& text, const std::string&) { return Value(text); }

using ParseFile = Value (*)(const std::string& path, const std::string& text, const std::string& advice);

// The file at `path` parsed; none when nothing is there.
std::optional<Value> read_layer(const std::optional<std::string>& path, ParseFile parse, const std::string& advice) {
    if (!path) return std::nullopt;
    const std::optional<std::string> text = read_data_file(*path);
    if (!text) return std::nullopt;
    return parse(*path, *text, advice);
}

OSError nothing_at(const std::string& path) {
    return OSError("Cannot open " + printable_text(path) + ": " + std::strerror(ENOENT));
}

}  // namespace

DataFile::DataFile(const std::string& relative) : DataFile(relative, DataFolders::current()) {}

DataFile::DataFile(const std::string& relative, const DataFolders& folders) : own_(join_path(folders.data, relative)) {
    if (folders.personal) {
        mine_ = join_path(*folders.personal, relative);
        base_ = join_path(join_path(*folders.personal, kShippedFolder), relative);
    } else if (folders.shipped) {
        shipped_in_place_ = join_path(*folders.shipped, relative);
    }
}

DataFile::DataFile(const std::string& relative, const std::string& data_folder, std::optional<std::string> user_folder)
    : DataFile(relative, DataFolders{data_folder, std::move(user_folder), std::nullopt}) {}

bool DataFile::exists() const {
    return present(own_) || (mine_ && present(*mine_)) || (shipped_in_place_ && present(*shipped_in_place_));
}

std::string DataFile::source() const {
    if (mine_ && present(*mine_)) return *mine_;
    if (!present(own_) && shipped_in_place_ && present(*shipped_in_place_)) {
        say_shipped_file_used(own_, *shipped_in_place_);
        return *shipped_in_place_;
    }
    return own_;
}

std::string DataFile::direct_advice() const {
    return shipped_in_place_ ? "mend the file, or remove it to use the shipped one" : "mend the file";
}

Value DataFile::read_directly(Parse parse) {
    if (std::optional<Value> own = read_layer(own_, parse, direct_advice())) return *own;
    if (std::optional<Value> in_place = read_layer(shipped_in_place_, parse, kShippedAdvice)) {
        say_shipped_file_used(own_, *shipped_in_place_);
        return *in_place;
    }
    throw nothing_at(own_);
}

Value DataFile::read_with(Parse parse, Dump dump) {
    shipped_text_.reset();
    if (!mine_) return read_directly(parse);
    const std::optional<Value> mine = read_layer(mine_, parse, kCopyAdvice);
    const std::optional<Value> shipped = read_layer(own_, parse, kShippedAdvice);
    if (shipped) shipped_text_ = dump(*shipped);
    if (!mine && !shipped) throw nothing_at(own_);
    if (!mine) return *shipped;
    if (!shipped) return *mine;
    const std::optional<Value> base = read_layer(base_, parse, kBaseAdvice);
    return merge_documents(base ? &*base : nullptr, *mine, *shipped);
}

Value DataFile::read() { return read_with(parse_document, dump_document); }

std::string DataFile::read_table() {
    if (!exists()) return "";
    // Read directly, the table is the file's own text, so that its lines keep their numbers.
    if (!mine_) return read_directly(whole_text).as_text();
    return dump_table(read_with(parse_table, dump_table));
}

void DataFile::write(const std::string& text) {
    if (!mine_) {
        write_file_atomically(own_, text);
        return;
    }
    make_folders_for(*mine_);
    // The copy first: a save cut short between the two leaves the shipped file it was merged with
    // before, under which what the copy holds of the shipped values still counts as shipped.
    write_file_atomically(*mine_, text);
    if (!shipped_text_) return;
    make_folders_for(*base_);
    write_file_atomically(*base_, *shipped_text_);
}

std::vector<std::string> DataFile::written_files() const {
    if (!mine_) return {own_};
    return {*mine_, *base_};
}

}  // namespace vexmoro
