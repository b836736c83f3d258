#pragma once
// What a path that is no regular file is, in words, for the refusals of files the program reads:
// opening a FIFO or a device to read it would wait for a writer, or read without end.
#include <sys/types.h>

#include <string>

namespace vexmoro {

// "a directory", "a FIFO", "a character device", "a block device", "a socket"; "no regular file"
// for any other kind that is not a regular file.
std::string special_file_kind(mode_t mode);

}  // namespace vexmoro
