/*
 * Prints a notice's caption and text to stderr and drops the answer callback.
 */
#include "platform/notice.hpp"

#include <cstdio>

namespace vexmoro::platform {

void ConsoleNotices::show(const Notice& notice, NoticeAnswer) {
    std::fprintf(stderr, "%s: %s\n", notice.caption.c_str(), notice.text.c_str());
}

}  // namespace vexmoro::platform
