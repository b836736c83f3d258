#pragma once
// Where one file of the data folder is read and written, by the rules of data_folder.hpp. A data
// folder that is read and written directly holds the file itself. The data folder beside the
// program holds the shipped file, and the person's own data folder the person's copy, with
// ".shipped/<file>" beside it: the shipped file as it was when the copy was saved. Reading merges
// the copy with the shipped file (merge_documents), so what the person did not change follows the
// shipped file; saving writes the copy and that shipped file, never the shipped folder. A JSON
// document merges member by member, a table of text lines (a CSV file) line by line.
//
// A file that cannot be parsed is a ValueError that names it, gives the parser's reason, and says
// whose file it is and what to do about it.
#include <optional>
#include <string>
#include <vector>

#include "common/value.hpp"
#include "tools/data_folder.hpp"

namespace vexmoro {

class DataFile {
public:
    // `relative` ("config.json", "customize_gestures/x.json") in the current data folders.
    explicit DataFile(const std::string& relative);
    DataFile(const std::string& relative, const DataFolders& folders);
    // In the given folders: `user_folder` none reads and writes `data_folder` directly.
    DataFile(const std::string& relative, const std::string& data_folder, std::optional<std::string> user_folder);

    // Whether there is a file to read: the person's copy, the data folder's file, or the shipped
    // file in its place.
    bool exists() const;
    // The JSON document, read now: the file, or the person's copy merged with the shipped file.
    // The reader's failures (naming the file) when one cannot be read; OSError "Cannot open" when
    // there is none.
    Value read();
    // The table, read now, as the file's text: the file, or the lines of the person's copy merged
    // with those of the shipped table (one line each, in the copy's order, new shipped lines
    // after). Empty when there is none.
    std::string read_table();
    // Writes `text` as the person's document (write_file_atomically), then the shipped file that
    // the last read merged it with (when there is a person's folder); folders are made as needed.
    // OSError when writing fails.
    void write(const std::string& text);

    // The file that write() writes: the person's copy when there is a person's folder.
    const std::string& path() const { return mine_ ? *mine_ : own_; }
    // The file that a read reads first: the person's copy when there is one, else the data
    // folder's file, else the shipped file in its place (which is said, as a read says it); the
    // data folder's file when none is there.
    std::string source() const;
    // Every file write() writes, so a caller can put them back.
    std::vector<std::string> written_files() const;

    // The name of the shipped copy kept beside the person's copies.
    static constexpr const char* kShippedFolder = ".shipped";

private:
    using Parse = Value (*)(const std::string& path, const std::string& text, const std::string& advice);
    using Dump = std::string (*)(const Value& document);

    Value read_with(Parse parse, Dump dump);
    Value read_directly(Parse parse);
    std::string direct_advice() const;

    std::string own_;                               // the data folder's file
    std::optional<std::string> mine_;               // the person's copy
    std::optional<std::string> base_;               // the shipped file the copy was saved with
    std::optional<std::string> shipped_in_place_;   // the shipped file, for a data folder that lacks it
    std::optional<std::string> shipped_text_;       // the shipped document of the last read, as saved
};

}  // namespace vexmoro
