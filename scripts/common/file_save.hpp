#pragma once
// Saving a data file so that nothing the user has is lost: the file is never left half written,
// a link keeps pointing at the file it named, and the file keeps its mode, owner and group.
#include <string>

namespace vexmoro {

// Writes `text` as the whole content of the file at `path`:
//  - through symbolic links: the file the link leads to is replaced, in its own folder, and the
//    link stays as it is;
//  - atomically: the text goes to the file's temporary (below), which is then renamed over the
//    file, so a crash or kill leaves either the old or the new content. A hard link to the file
//    therefore keeps the old content: the renamed file is a new one;
//  - keeping the file's mode, owner and group;
//  - never over a file that has no write permission (not even as root), nor over anything but a
//    regular file.
// Throws OSError "Cannot write <path>: <reason>" and leaves the file as it was.
void write_file_atomically(const std::string& path, const std::string& text);

// The one temporary file that saves of `path` use: ".<name>.tmp" beside the file the path leads to.
// A later save replaces one that a killed save left behind.
std::string save_temporary_path(const std::string& path);

// Removes the temporary of `path` that a killed save may have left (at start, before any save).
void remove_leftover_save(const std::string& path);
// The same for every JSON file in `folder` and its subfolders (links to folders not followed): what
// a program that has the folder to itself does at start. A reader that does not (--list-modes)
// must not, as the temporary may be a running program's save in progress.
void remove_leftover_saves_in(const std::string& folder);

}  // namespace vexmoro
