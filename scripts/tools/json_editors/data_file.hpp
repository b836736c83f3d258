#pragma once
// Where one JSON file of the data folder is read and written. A data folder that is read and
// written directly (VEXMORO_ROOT, --data) holds the file itself. The data folder beside the
// program holds the shipped file, and the person's own data folder (user_data_path) the person's
// copy, with ".shipped/<file>" beside it: the shipped file as it was when the copy was saved.
// Reading merges the copy with the shipped file (merge_documents), so what the person did not
// change follows the shipped file; saving writes the copy and that shipped file, never the shipped
// folder.
#include <optional>
#include <string>
#include <vector>

#include "common/value.hpp"

namespace vexmoro {

class DataFile {
public:
    // `relative` ("config.json", "customize_gestures/x.json") in the current data folders.
    explicit DataFile(const std::string& relative);
    // In the given folders: `user_folder` none reads and writes `data_folder` directly.
    DataFile(const std::string& relative, const std::string& data_folder, std::optional<std::string> user_folder);

    // Whether there is a file to read: the person's copy or the shipped file.
    bool exists() const;
    // The document, read now: the file, or the person's copy merged with the shipped file. The
    // reader's failures (naming the file) when one cannot be read.
    Value read();
    // Writes `text` as the person's document (write_file_atomically), then the shipped file that
    // the last read() merged it with (when there is a person's folder); folders are made as needed.
    // OSError when writing fails.
    void write(const std::string& text);

    // The file that write() writes: the person's copy when there is a person's folder.
    const std::string& path() const { return mine_ ? *mine_ : shipped_; }
    // The file of the data folder (the shipped one when there is a person's folder).
    const std::string& data_folder_path() const { return shipped_; }
    // Every file write() writes, so a caller can put them back.
    std::vector<std::string> written_files() const;

    // The name of the shipped copy kept beside the person's copies.
    static constexpr const char* kShippedFolder = ".shipped";

private:
    std::string shipped_;
    std::optional<std::string> mine_;
    std::optional<std::string> base_;
    std::optional<std::string> shipped_text_;  // the shipped document of the last read, in the saved format
};

}  // namespace vexmoro
