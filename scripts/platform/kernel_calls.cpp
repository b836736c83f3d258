/*
 * Forwards each call to the system and folds errno into the result as a negative value, so callers
 * need not read errno.
 */
#include "platform/kernel_calls.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vexmoro::platform {

int SystemKernelCalls::open(const char* path, int flags) {
    int fd = ::open(path, flags);
    return fd < 0 ? -errno : fd;
}

int SystemKernelCalls::ioctl(int fd, unsigned long request, void* argument) {
    int r = ::ioctl(fd, request, argument);
    return r < 0 ? -errno : r;
}

long SystemKernelCalls::write(int fd, const void* data, std::size_t size) {
    ssize_t n;
    // Retries only when a signal interrupts before any byte is written; a short count goes back to
    // the caller as it is.
    do {
        n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -errno : static_cast<long>(n);
}

// Not retried on EINTR: Linux has already released the descriptor, and its number may be reused.
int SystemKernelCalls::close(int fd) { return ::close(fd) < 0 ? -errno : 0; }

std::string errno_text(int error) {
    char buffer[256];
    // The GNU strerror_r returns the text, which need not be the buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace vexmoro::platform
