#pragma once
// A virtual input device made through /dev/uinput: declared with its capabilities, fed with
// frames of input events, and brought back to rest (contacts lifted, buttons released, sticks
// centred) before it goes away, also when the process ends without destroying it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/kernel_calls.hpp"

namespace vexmoro::platform {

inline constexpr const char* UINPUT_PATH = "/dev/uinput";

// One input event, as the kernel's input_event carries it less the time stamp.
struct InputEvent {
    uint16_t type = 0;
    uint16_t code = 0;
    int32_t value = 0;
    bool operator==(const InputEvent&) const = default;
};

struct AbsAxis {
    uint16_t code = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t fuzz = 0;
    int32_t flat = 0;
    int32_t resolution = 0;
    // The value the axis returns to before the device goes away (a centred stick, no pressure);
    // none for positions, which have no rest.
    std::optional<int32_t> rest;
};

struct DeviceDescription {
    std::string name;
    uint16_t bustype = 0;
    uint16_t vendor = 0;
    uint16_t product = 0;
    uint16_t version = 0;
    std::vector<uint16_t> properties;
    std::vector<uint16_t> keys;
    std::vector<AbsAxis> axes;
};

// Whether /dev/uinput can be opened for writing, and if not, why and how to fix it.
struct UinputAccess {
    bool usable = false;
    std::string reason;  // empty when usable
};
UinputAccess probe_uinput(KernelCalls& kernel);

class UinputDevice {
public:
    // Opens /dev/uinput, declares the description and creates the device; nullptr on failure,
    // with the reason in *error.
    static std::unique_ptr<UinputDevice> create(std::shared_ptr<KernelCalls> kernel,
                                                const DeviceDescription& description, std::string* error);
    ~UinputDevice();
    UinputDevice(const UinputDevice&) = delete;
    UinputDevice& operator=(const UinputDevice&) = delete;

    // Sends the events as one frame (closed by a synchronisation report) in one write. Key and
    // axis values equal to the device's current ones are left out, as the kernel would drop
    // them; a frame left empty is not sent. False with the reason in *error when the write fails
    // or the device is gone.
    bool send(std::span<const InputEvent> events, std::string* error);
    // Sends the frame that brings the device to rest, then destroys it. Later sends fail.
    void destroy();
    bool destroyed() const;
    // The kernel's name of the device under /sys/devices/virtual/input ("input17"); empty when
    // the kernel does not tell.
    std::string sysname();

    // Brings every device still alive to rest and destroys it; runs when the process exits.
    static void destroy_all();

private:
    UinputDevice(std::shared_ptr<KernelCalls> kernel, int fd, const DeviceDescription& description);
    bool send_locked(std::span<const InputEvent> events, std::string* error);
    std::vector<InputEvent> changed_only(std::span<const InputEvent> events) const;
    void remember(const InputEvent& event);
    std::vector<InputEvent> rest_frame() const;
    void destroy_locked();

    mutable std::mutex mutex_;
    std::shared_ptr<KernelCalls> kernel_;
    int fd_;
    std::vector<AbsAxis> axes_;
    std::map<uint16_t, int32_t> keys_;  // current key values
    std::map<uint16_t, int32_t> abs_;   // current values of the axes outside the multi-touch set
    int32_t slot_ = 0;
    std::vector<int32_t> tracking_ids_;  // per multi-touch slot; -1 when the slot holds no contact
};

}  // namespace vexmoro::platform
