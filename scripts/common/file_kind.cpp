/*
 * Turns a stat mode into words; callers rule out regular files first, as these too would reach the
 * last line.
 */
#include "common/file_kind.hpp"

#include <sys/stat.h>

namespace vexmoro {

std::string special_file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

}  // namespace vexmoro
