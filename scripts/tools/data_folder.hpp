#pragma once
// The folders the data files live in, and the rules they share: which folder a file is read from
// and written to, how a folder is made, and what is said when a file is filled in from the
// shipped ones. DataFile (json_editors/data_file.hpp) reads and writes one file by these rules.
//
// Three arrangements:
//  - the data folder beside the program holds the shipped files, and the person's own data folder
//    ($XDG_DATA_HOME/vexmoro) their copies: a copy is read merged with the shipped file, and what
//    the program writes goes to the copy;
//  - a data folder given with --data is read and written directly; a file it lacks as a whole (a
//    folder of an earlier version) is read from the shipped folder in its place, with one line;
//  - a data folder given with VEXMORO_ROOT, or the one beside the program when no home folder is
//    known, is read and written directly, alone.
#include <optional>
#include <string>

#include "common/private_folders.hpp"

namespace vexmoro {

struct DataFolders {
    // The folder read and written directly; with `personal`, the shipped files beneath the copies.
    std::string data;
    // The person's own data folder, whose copies are merged over `data`.
    std::optional<std::string> personal;
    // The shipped files, read in place of those that `data` lacks as a whole.
    std::optional<std::string> shipped;

    // The folders of this process now.
    static DataFolders current();
};

// Makes the folder that `file` is to be written in; OSError "Cannot write <file>: cannot make the
// folder <folder>: <reason>" when it cannot be made.
void make_folders_for(const std::string& file);

// Makes the person's own data folder. OSError that names it as theirs, and the environment variable
// that chose it, when it cannot be made.
void make_personal_folder(const std::string& folder);

// Says on stderr, once for each missing file in a run, that `missing` (of a data folder) is not
// there and the shipped file `used` is read in its place.
void say_shipped_file_used(const std::string& missing, const std::string& used);

// Writes `text` as the file `name` of `folder` (made as needed), for the person to read: what the
// program notes of a run. The file written; none when there is no folder or it cannot be written.
std::optional<std::string> write_note(const std::optional<std::string>& folder, const std::string& name,
                                      const std::string& text);

}  // namespace vexmoro
