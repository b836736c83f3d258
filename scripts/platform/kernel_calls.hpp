#pragma once
// The few kernel calls the virtual input devices make, behind one interface so that tests can
// stand in for /dev/uinput.
#include <cstddef>
#include <string>

namespace vexmoro::platform {

class KernelCalls {
public:
    virtual ~KernelCalls() = default;
    // Each call returns what the system call returns, or -errno when it fails.
    virtual int open(const char* path, int flags) = 0;
    // Integer arguments travel in the pointer's bits, as the kernel takes them.
    virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
    virtual long write(int fd, const void* data, std::size_t size) = 0;
    virtual int close(int fd) = 0;
};

// The real calls.
class SystemKernelCalls : public KernelCalls {
public:
    int open(const char* path, int flags) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    long write(int fd, const void* data, std::size_t size) override;
    int close(int fd) override;
};

// The system's text for an errno value.
std::string errno_text(int error);

}  // namespace vexmoro::platform
