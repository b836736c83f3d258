/*
 * Implements the kernel calls in memory, so code that drives uinput can be tested without the real
 * device. Opening appends a device record and returns its descriptor; the other calls look the
 * record up by that descriptor and answer -EBADF when it is unknown or closed. Errors come back as
 * negative errno values, not through errno. Records stay after closing, so a test can still
 * inspect what was declared and written.
 */
#pragma once
// A stand-in for /dev/uinput: records what each opened device declared and every event written
// to it, and fails the calls a test asks it to fail.
#include <linux/uinput.h>

#include <cstring>
#include <deque>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel_calls.hpp"
#include "platform/uinput_device.hpp"

namespace vexmoro::platform {

// GoogleTest finds this by argument-dependent lookup when an expectation fails, which is why it
// stands outside the testing namespace. Only the code is in hex, and the stream is set back to
// decimal for the value.
inline void PrintTo(const InputEvent& e, std::ostream* os) {
    *os << "{type " << e.type << ", code 0x" << std::hex << e.code << std::dec << ", value " << e.value << "}";
}

namespace testing {

struct FakeDevice {
    int fd = -1;
    std::string path;
    int flags = 0;
    std::set<unsigned> event_types, keys, axes, properties;
    std::map<unsigned, input_absinfo> absinfo;
    uinput_setup setup{};
    bool created = false;
    bool destroyed = false;
    bool closed = false;
    std::vector<InputEvent> events;  // everything written, synchronisation reports included
    int writes = 0;

    std::string name() const { return setup.name; }
    // The events written since the last call.
    std::vector<InputEvent> take() {
        // Starts at the first event not yet handed out: after 3 taken events and 2 new ones it
        // returns the last 2. The full list is kept, so a test must not shrink events, or the mark
        // would lie past its end.
        std::vector<InputEvent> out(events.begin() + static_cast<long>(taken_), events.end());
        taken_ = events.size();
        return out;
    }

private:
    std::size_t taken_ = 0;
};

class FakeUinput : public KernelCalls {
public:
    int open_error = 0;              // errno that open fails with; 0: open succeeds
    unsigned long failing_ioctl = 0;  // request that fails with EINVAL; 0: none
    int write_error = 0;             // errno that writes fail with; 0: writes succeed
    std::deque<FakeDevice> devices;  // in the order opened; references stay valid

    // Needs at least one successful open, since back() on an empty deque is undefined.
    FakeDevice& last() { return devices.back(); }

    int open(const char* path, int flags) override {
        // Fails before a record is made, so a refused open leaves devices unchanged.
        if (open_error) return -open_error;
        FakeDevice d;
        // Descriptors are 100, 101 and so on. Records are not removed here, so the number of a
        // closed device is not given out again.
        d.fd = 100 + static_cast<int>(devices.size());
        d.path = path;
        d.flags = flags;
        devices.push_back(d);
        return d.fd;
    }

    int ioctl(int fd, unsigned long request, void* argument) override {
        FakeDevice* d = find(fd);
        if (!d || d->closed) return -EBADF;
        // Comes before the recording below, so a request made to fail leaves no trace in the
        // device.
        if (request == failing_ioctl) return -EINVAL;
        // The UI_SET requests pass a plain number in the pointer argument. For requests that pass
        // a structure this value is only part of an address and goes unused.
        const auto value = static_cast<unsigned>(reinterpret_cast<uintptr_t>(argument));
        if (request == UI_SET_EVBIT) {
            d->event_types.insert(value);
        } else if (request == UI_SET_KEYBIT) {
            d->keys.insert(value);
        } else if (request == UI_SET_ABSBIT) {
            d->axes.insert(value);
        } else if (request == UI_SET_PROPBIT) {
            d->properties.insert(value);
        } else if (request == UI_ABS_SETUP) {
            auto* setup = static_cast<uinput_abs_setup*>(argument);
            // Keyed by axis code and kept apart from axes, so a test can check the enabling of an
            // axis and its range separately.
            d->absinfo[setup->code] = setup->absinfo;
        } else if (request == UI_DEV_SETUP) {
            d->setup = *static_cast<uinput_setup*>(argument);
        } else if (request == UI_DEV_CREATE) {
            d->created = true;
        } else if (request == UI_DEV_DESTROY) {
            d->destroyed = true;
        } else if (request == UI_GET_SYSNAME(64)) {
            // The buffer length is part of the request number, so only a caller asking with a
            // length of 64 matches; another length ends in -ENOTTY.
            std::strcpy(static_cast<char*>(argument), "input99");
        } else {
            return -ENOTTY;
        }
        return 0;
    }

    long write(int fd, const void* data, std::size_t size) override {
        FakeDevice* d = find(fd);
        if (!d || d->closed) return -EBADF;
        if (write_error) return -write_error;
        // Accepts whole records only, and only once the device was created: twice the record size
        // gives two events, one byte more is refused.
        if (!d->created || size % sizeof(input_event) != 0) return -EINVAL;
        const auto* events = static_cast<const input_event*>(data);
        for (std::size_t i = 0; i < size / sizeof(input_event); ++i)
            d->events.push_back({events[i].type, events[i].code, events[i].value});
        // Counts calls, not events, so a test can tell one grouped write from several single ones.
        ++d->writes;
        return static_cast<long>(size);
    }

    int close(int fd) override {
        FakeDevice* d = find(fd);
        if (!d || d->closed) return -EBADF;
        // Only marks the record, which makes a second close, or later use of the descriptor, fail
        // with -EBADF.
        d->closed = true;
        return 0;
    }

private:
    FakeDevice* find(int fd) {
        // Iterates by reference because the address of the element is returned; a copy would be
        // gone after the loop.
        for (auto& d : devices)
            if (d.fd == fd) return &d;
        return nullptr;
    }
};

// Rows of expected event streams.
inline InputEvent abs_event(uint16_t code, int32_t value) { return {EV_ABS, code, value}; }
inline InputEvent key_event(uint16_t code, int32_t value) { return {EV_KEY, code, value}; }
// The report that closes a group of input events, for use as the last row of an expected group.
inline const InputEvent SYN{EV_SYN, SYN_REPORT, 0};

}  // namespace testing
}  // namespace vexmoro::platform
