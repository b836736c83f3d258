/*
 * Declares a virtual input device on /dev/uinput, writes frames of events to it and mirrors the
 * values the kernel then holds: keys, plain axes, the selected slot and the contact in each slot.
 * The mirror serves twice, to drop events that change nothing and to work out the frame that
 * brings the device to rest. A global list of live devices lets a process-end step do the same for
 * those still open. Where both locks are held, the registry's is taken before the device's; the
 * _locked methods expect the device's lock to be held already.
 */
#include "platform/uinput_device.hpp"

#include <fcntl.h>
#include <linux/uinput.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/process_end.hpp"

namespace vexmoro::platform {
namespace {

// The device must not outlive this process in a program it starts (a document opened with
// xdg-open), so the descriptor closes on exec.
constexpr int kOpenFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;

bool is_multitouch(uint16_t code) { return code >= ABS_MT_SLOT && code <= ABS_MT_TOOL_Y; }

void* as_argument(uintptr_t value) { return reinterpret_cast<void*>(value); }

// With no rest value, this is the value in range nearest to 0: a range of 10 to 50 starts at 10.
// std::clamp needs minimum <= maximum.
int32_t initial_value(const AbsAxis& axis) {
    return axis.rest.value_or(std::clamp<int32_t>(0, axis.minimum, axis.maximum));
}

// Every device alive, so that the process's exit can bring them to rest. Never destroyed: it
// is used while static objects go away.
struct Registry {
    std::mutex mutex;
    std::vector<UinputDevice*> devices;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

void add_to_registry(UinputDevice* device) {
    static std::once_flag once;
    std::call_once(once, [] { at_process_end(EndStep::devices, [] { UinputDevice::destroy_all(); }); });
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().devices.push_back(device);
}

void remove_from_registry(UinputDevice* device) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    std::erase(registry().devices, device);
}

// Declares the description on an open /dev/uinput; 0, or the failing step's -errno with its name.
int declare(KernelCalls& k, int fd, const DeviceDescription& d, const char** step) {
    auto set_bit = [&](unsigned long request, uint16_t code) {
        return k.ioctl(fd, request, as_argument(code));
    };
    int r = 0;
    *step = "event types";
    // Each group names itself in *step before its first request, so an early return leaves the
    // name of the step that failed.
    if (!d.keys.empty() && (r = set_bit(UI_SET_EVBIT, EV_KEY)) < 0) return r;
    if (!d.axes.empty() && (r = set_bit(UI_SET_EVBIT, EV_ABS)) < 0) return r;
    *step = "properties";
    for (uint16_t p : d.properties)
        if ((r = set_bit(UI_SET_PROPBIT, p)) < 0) return r;
    *step = "keys";
    for (uint16_t key : d.keys)
        if ((r = set_bit(UI_SET_KEYBIT, key)) < 0) return r;
    *step = "axes";
    for (const AbsAxis& a : d.axes) {
        if ((r = set_bit(UI_SET_ABSBIT, a.code)) < 0) return r;
        uinput_abs_setup setup{};
        setup.code = a.code;
        // The constructor seeds abs_ with this same value, so the filter for unchanged values
        // starts out agreeing with the kernel.
        setup.absinfo.value = initial_value(a);
        setup.absinfo.minimum = a.minimum;
        setup.absinfo.maximum = a.maximum;
        setup.absinfo.fuzz = a.fuzz;
        setup.absinfo.flat = a.flat;
        setup.absinfo.resolution = a.resolution;
        if ((r = k.ioctl(fd, UI_ABS_SETUP, &setup)) < 0) return r;
    }
    *step = "identity";
    uinput_setup setup{};
    setup.id.bustype = d.bustype;
    setup.id.vendor = d.vendor;
    setup.id.product = d.product;
    setup.id.version = d.version;
    // setup was zeroed and one byte is held back, so a longer name is cut and still ends in a
    // null.
    std::strncpy(setup.name, d.name.c_str(), UINPUT_MAX_NAME_SIZE - 1);
    if ((r = k.ioctl(fd, UI_DEV_SETUP, &setup)) < 0) return r;
    *step = "creation";
    return k.ioctl(fd, UI_DEV_CREATE, nullptr);
}

}  // namespace

UinputAccess probe_uinput(KernelCalls& kernel) {
    int fd = kernel.open(UINPUT_PATH, kOpenFlags);
    if (fd >= 0) {
        kernel.close(fd);
        return {true, ""};
    }
    const std::string load = "load the uinput kernel module (sudo modprobe uinput)";
    switch (-fd) {
        case ENOENT: return {false, "/dev/uinput does not exist: " + load};
        case ENODEV:
        case ENXIO: return {false, "/dev/uinput has no driver: " + load};
        case EACCES:
        case EPERM:
            return {false,
                    "no permission to write /dev/uinput: give the input group access with a udev rule "
                    "and join that group (see README)"};
        default: return {false, "/dev/uinput cannot be opened: " + errno_text(-fd)};
    }
}

std::unique_ptr<UinputDevice> UinputDevice::create(std::shared_ptr<KernelCalls> kernel,
                                                   const DeviceDescription& description, std::string* error) {
    int fd = kernel->open(UINPUT_PATH, kOpenFlags);
    if (fd < 0) {
        *error = "cannot open /dev/uinput: " + errno_text(-fd);
        return nullptr;
    }
    const char* step = "";
    if (int r = declare(*kernel, fd, description, &step); r < 0) {
        // No UinputDevice owns the descriptor yet, so it has to be closed by hand.
        kernel->close(fd);
        *error = "cannot create the device \"" + description.name + "\" (" + step + "): " + errno_text(-r);
        return nullptr;
    }
    std::unique_ptr<UinputDevice> device(new UinputDevice(std::move(kernel), fd, description));
    add_to_registry(device.get());
    return device;
}

UinputDevice::UinputDevice(std::shared_ptr<KernelCalls> kernel, int fd, const DeviceDescription& description)
    : kernel_(std::move(kernel)), fd_(fd), axes_(description.axes) {
    for (const AbsAxis& a : axes_) {
        // Slots run from 0 to the maximum inclusive: a maximum of 9 needs ten entries, all empty
        // at first.
        if (a.code == ABS_MT_SLOT) tracking_ids_.assign(static_cast<std::size_t>(a.maximum) + 1, -1);
        // Multi-touch values belong to a slot, so one value per code could not describe them.
        if (!is_multitouch(a.code)) abs_[a.code] = initial_value(a);
    }
}

UinputDevice::~UinputDevice() {
    // Leaving the list comes first: destroy_all holds the registry lock while it walks, so this
    // line waits for it and the walk cannot meet a deleted device.
    remove_from_registry(this);
    destroy();
}

bool UinputDevice::send(std::span<const InputEvent> events, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    return send_locked(events, error);
}

bool UinputDevice::send_locked(std::span<const InputEvent> events, std::string* error) {
    if (fd_ < 0) {
        if (error) *error = "the device is gone";
        return false;
    }
    std::vector<InputEvent> frame = changed_only(events);
    if (frame.empty()) return true;
    frame.push_back({EV_SYN, SYN_REPORT, 0});
    std::vector<input_event> raw(frame.size());
    for (std::size_t i = 0; i < frame.size(); ++i) {
        raw[i].type = frame[i].type;
        raw[i].code = frame[i].code;
        raw[i].value = frame[i].value;
    }
    const std::size_t size = raw.size() * sizeof(input_event);
    long written = kernel_->write(fd_, raw.data(), size);
    // A short write counts as failure too. The mirror moves only with a whole frame, so the same
    // events sent again are not dropped as unchanged.
    if (written != static_cast<long>(size)) {
        if (error) *error = written < 0 ? errno_text(static_cast<int>(-written)) : "the device took part of a frame";
        return false;
    }
    for (const InputEvent& e : frame) remember(e);
    return true;
}

// Compares each value with the one before it: first from this frame, then from the mirror, else 0.
// With a key up, the frame 1, 0 keeps both events, since the 0 is compared with the 1 and not with
// the mirror; 1, 1, 0 loses only the second 1. Multi-touch events pass through unfiltered.
std::vector<InputEvent> UinputDevice::changed_only(std::span<const InputEvent> events) const {
    std::vector<InputEvent> out;
    std::map<uint16_t, int32_t> keys, abs;  // values set earlier in this frame
    auto unchanged = [](std::map<uint16_t, int32_t>& in_frame, const std::map<uint16_t, int32_t>& current,
                        const InputEvent& e) {
        auto it = in_frame.find(e.code);
        int32_t before = 0;
        if (it != in_frame.end()) {
            before = it->second;
        } else if (auto c = current.find(e.code); c != current.end()) {
            before = c->second;
        }
        in_frame[e.code] = e.value;
        return before == e.value;
    };
    for (const InputEvent& e : events) {
        if (e.type == EV_KEY && unchanged(keys, keys_, e)) continue;
        if (e.type == EV_ABS && !is_multitouch(e.code) && unchanged(abs, abs_, e)) continue;
        out.push_back(e);
    }
    return out;
}

void UinputDevice::remember(const InputEvent& e) {
    if (e.type == EV_KEY) {
        keys_[e.code] = e.value;
    } else if (e.type == EV_ABS) {
        if (e.code == ABS_MT_SLOT) {
            slot_ = e.value;
        } else if (e.code == ABS_MT_TRACKING_ID) {
            // The id applies to the slot selected last, possibly in an earlier frame. A slot
            // outside the declared range is not recorded.
            if (slot_ >= 0 && static_cast<std::size_t>(slot_) < tracking_ids_.size())
                tracking_ids_[static_cast<std::size_t>(slot_)] = e.value;
        } else if (!is_multitouch(e.code)) {
            abs_[e.code] = e.value;
        }
    }
}

// Contacts in slots 0 and 2 give four events, a slot selection and a -1 for each, ahead of the key
// releases and resting axes. Axes already at rest are listed too; send_locked drops them.
std::vector<InputEvent> UinputDevice::rest_frame() const {
    std::vector<InputEvent> out;
    for (std::size_t s = 0; s < tracking_ids_.size(); ++s) {
        if (tracking_ids_[s] < 0) continue;
        out.push_back({EV_ABS, ABS_MT_SLOT, static_cast<int32_t>(s)});
        out.push_back({EV_ABS, ABS_MT_TRACKING_ID, -1});
    }
    for (const auto& [code, value] : keys_)
        if (value != 0) out.push_back({EV_KEY, code, 0});
    for (const AbsAxis& a : axes_)
        if (a.rest && !is_multitouch(a.code)) out.push_back({EV_ABS, a.code, *a.rest});
    return out;
}

void UinputDevice::destroy() {
    std::lock_guard<std::mutex> lock(mutex_);
    destroy_locked();
}

void UinputDevice::destroy_locked() {
    if (fd_ < 0) return;
    // Has to precede UI_DEV_DESTROY, while there is still a device to carry the releases. The
    // result is ignored because the device goes away either way.
    send_locked(rest_frame(), nullptr);
    kernel_->ioctl(fd_, UI_DEV_DESTROY, nullptr);
    kernel_->close(fd_);
    // Makes a second destroy, such as the destructor's after destroy_all, return at once instead
    // of closing a descriptor number that may be in use again.
    fd_ = -1;
}

bool UinputDevice::destroyed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fd_ < 0;
}

std::string UinputDevice::sysname() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return "";
    char name[64] = {};
    if (kernel_->ioctl(fd_, UI_GET_SYSNAME(sizeof name), name) < 0) return "";
    name[sizeof name - 1] = '\0';
    return name;
}

// Holding the registry lock throughout keeps other threads from deleting a listed device. destroy
// must therefore not touch the registry, whose mutex is not recursive.
void UinputDevice::destroy_all() {
    std::lock_guard<std::mutex> lock(registry().mutex);
    for (UinputDevice* device : registry().devices) device->destroy();
}

}  // namespace vexmoro::platform
