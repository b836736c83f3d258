// A stand-in for /dev/uinput for a whole program, loaded with LD_PRELOAD: opening /dev/uinput
// gives a descriptor of /dev/null, and what the program declares on it and writes to it is logged,
// one line per call, to the file named by VEXMORO_FAKE_UINPUT_LOG:
//   open FD | setup FD NAME | abs FD CODE MIN MAX | create FD | event FD TYPE CODE VALUE |
//   destroy FD | close FD
// Without that variable every call goes straight through. Built for the program tests only.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/uinput.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using OpenFn = int (*)(const char*, int, ...);
using IoctlFn = int (*)(int, unsigned long, ...);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using CloseFn = int (*)(int);

// RTLD_NEXT searches the libraries loaded after this one, so the result is the C library's
// function and not the wrapper of the same name below; calling the plain name here would recurse
// into the wrapper.
template <class Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Looked up on the first call and kept, so a call made while other libraries are still starting up
// already finds its target.
OpenFn real_open() {
    static OpenFn fn = next<OpenFn>("open");
    return fn;
}
IoctlFn real_ioctl() {
    static IoctlFn fn = next<IoctlFn>("ioctl");
    return fn;
}
WriteFn real_write() {
    static WriteFn fn = next<WriteFn>("write");
    return fn;
}
CloseFn real_close() {
    static CloseFn fn = next<CloseFn>("close");
    return fn;
}

constexpr int kMaxFd = 4096;
// Indexed by descriptor number. open_fake sets an entry and close clears it, so a reused number
// isn't mistaken for a device.
bool fake[kMaxFd];  // descriptors that stand for /dev/uinput
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
int log_fd = -1;

// An empty value counts as unset: both give null, which makes open_any pass /dev/uinput to the
// real open.
const char* log_path() {
    const char* path = std::getenv("VEXMORO_FAKE_UINPUT_LOG");
    return path && *path ? path : nullptr;
}

bool is_fake(int fd) { return fd >= 0 && fd < kMaxFd && fake[fd]; }

// Callers hold `lock`, which also guards log_fd. The real functions are used throughout, so
// logging never re-enters the wrappers.
void log_line(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the untruncated length. A 300-character line is cut to 254, and the
    // newline then takes index 254 of the 256 bytes.
    if (n > static_cast<int>(sizeof line) - 2) n = sizeof line - 2;
    line[n++] = '\n';
    // Opened by the first line logged and then kept; O_APPEND lets several processes add to one
    // file without overwriting each other.
    if (log_fd < 0) log_fd = real_open()(log_path(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log_fd >= 0) real_write()(log_fd, line, static_cast<size_t>(n));
}

// The caller's close-on-exec flag is kept and its other flags are dropped. A descriptor of 4096 or
// more is returned unmarked and unlogged, so later calls on it go to /dev/null itself.
int open_fake(int flags) {
    pthread_mutex_lock(&lock);
    const int fd = real_open()("/dev/null", O_WRONLY | (flags & O_CLOEXEC));
    if (fd >= 0 && fd < kMaxFd) {
        fake[fd] = true;
        log_line("open %d", fd);
    }
    pthread_mutex_unlock(&lock);
    return fd;
}

int open_any(const char* path, int flags, mode_t mode) {
    if (path && std::strcmp(path, "/dev/uinput") == 0 && log_path()) return open_fake(flags);
    return real_open()(path, flags, mode);
}

// The mode may be read only when the caller passed one. O_TMPFILE includes the O_DIRECTORY bit, so
// the whole mask is compared; otherwise a plain directory open would read an absent argument.
mode_t mode_argument(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

int fake_ioctl(int fd, unsigned long request, void* argument) {
    pthread_mutex_lock(&lock);
    int result = 0;
    if (request == UI_DEV_SETUP) {
        log_line("setup %d %s", fd, static_cast<uinput_setup*>(argument)->name);
    } else if (request == UI_ABS_SETUP) {
        const auto* setup = static_cast<uinput_abs_setup*>(argument);
        log_line("abs %d %u %d %d", fd, setup->code, setup->absinfo.minimum, setup->absinfo.maximum);
    } else if (request == UI_DEV_CREATE) {
        log_line("create %d", fd);
    } else if (request == UI_DEV_DESTROY) {
        // The size of the caller's buffer is part of this request number, so type and number are
        // compared without it. Descriptor 5 yields "input905", cut to that size.
        log_line("destroy %d", fd);
    } else if (_IOC_TYPE(request) == _IOC_TYPE(UI_GET_SYSNAME(0)) && _IOC_NR(request) == _IOC_NR(UI_GET_SYSNAME(0))) {
        // The capability requests accepted here succeed without a log line; an unknown request
        // fails with ENOTTY.
        std::snprintf(static_cast<char*>(argument), _IOC_SIZE(request), "input%d", 900 + fd);
    } else if (request != UI_SET_EVBIT && request != UI_SET_KEYBIT && request != UI_SET_ABSBIT &&
               request != UI_SET_PROPBIT && request != UI_SET_FFBIT) {
        errno = ENOTTY;
        result = -1;
    }
    pthread_mutex_unlock(&lock);
    return result;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_any(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_any(path, flags, mode);
}

// glibc's fortified headers turn an open without a mode into these calls, which would otherwise
// bypass the wrappers above.
int __open_2(const char* path, int flags) { return open_any(path, flags, 0); }
int __open64_2(const char* path, int flags) { return open_any(path, flags, 0); }

int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (is_fake(fd)) return fake_ioctl(fd, request, argument);
    return real_ioctl()(fd, request, argument);
}

ssize_t write(int fd, const void* data, size_t size) {
    if (!is_fake(fd)) return real_write()(fd, data, size);
    if (size % sizeof(input_event) != 0) {
        errno = EINVAL;
        return -1;
    }
    // Held over the whole batch so that its events stay on consecutive lines. A write of two
    // events gives two lines, an empty one none.
    pthread_mutex_lock(&lock);
    const auto* events = static_cast<const input_event*>(data);
    for (size_t i = 0; i < size / sizeof(input_event); ++i)
        log_line("event %d %u %u %d", fd, events[i].type, events[i].code, events[i].value);
    pthread_mutex_unlock(&lock);
    return static_cast<ssize_t>(size);
}

int close(int fd) {
    if (is_fake(fd)) {
        pthread_mutex_lock(&lock);
        // Cleared and logged before the real close: once that returns, another thread may be given
        // the same number.
        fake[fd] = false;
        log_line("close %d", fd);
        pthread_mutex_unlock(&lock);
    }
    return real_close()(fd);
}

}  // extern "C"
