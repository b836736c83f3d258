#pragma once
// A virtual Xbox 360 controller on a virtual bus.
#include <cstdint>
#include <string>

namespace vexmoro::platform {

enum class VigemError : uint32_t {
    VIGEM_ERROR_NONE = 0x20000000,
    VIGEM_ERROR_BUS_NOT_FOUND = 0xE0000001,
    VIGEM_ERROR_NO_FREE_SLOT = 0xE0000002,
    VIGEM_ERROR_INVALID_TARGET = 0xE0000003,
    VIGEM_ERROR_REMOVAL_FAILED = 0xE0000004,
    VIGEM_ERROR_ALREADY_CONNECTED = 0xE0000005,
    VIGEM_ERROR_TARGET_UNINITIALIZED = 0xE0000006,
    VIGEM_ERROR_TARGET_NOT_PLUGGED_IN = 0xE0000007,
    VIGEM_ERROR_BUS_VERSION_MISMATCH = 0xE0000008,
    VIGEM_ERROR_BUS_ACCESS_FAILED = 0xE0000009,
    VIGEM_ERROR_CALLBACK_ALREADY_REGISTERED = 0xE0000010,
    VIGEM_ERROR_CALLBACK_NOT_FOUND = 0xE0000011,
    VIGEM_ERROR_BUS_ALREADY_CONNECTED = 0xE0000012,
    VIGEM_ERROR_BUS_INVALID_HANDLE = 0xE0000013,
    VIGEM_ERROR_XUSB_USERINDEX_OUT_OF_RANGE = 0xE0000014,
    VIGEM_ERROR_INVALID_PARAMETER = 0xE0000015,
    VIGEM_ERROR_NOT_SUPPORTED = 0xE0000016,
};

// The error's name, e.g. "VIGEM_ERROR_BUS_NOT_FOUND".
std::string vigem_error_name(VigemError error);

// The Xbox 360 report handed to the bus as a whole.
struct XusbReport {
    uint16_t wButtons = 0;
    uint8_t bLeftTrigger = 0;
    uint8_t bRightTrigger = 0;
    int16_t sThumbLX = 0;
    int16_t sThumbLY = 0;
    int16_t sThumbRX = 0;
    int16_t sThumbRY = 0;
    bool operator==(const XusbReport&) const = default;
};

using GamepadTarget = uintptr_t;  // 0: none

class GameControllerBus {
public:
    virtual ~GameControllerBus() = default;
    // Whether the bus driver and its client library can be had at all.
    virtual bool available() = 0;
    virtual VigemError connect() = 0;
    virtual GamepadTarget target_x360_alloc() = 0;
    virtual VigemError target_add(GamepadTarget target) = 0;
    virtual bool target_is_attached(GamepadTarget target) = 0;
    virtual VigemError target_x360_update(GamepadTarget target, const XusbReport& report) = 0;
    virtual VigemError target_remove(GamepadTarget target) = 0;
    virtual void target_free(GamepadTarget target) = 0;
    virtual void disconnect() = 0;
};

}  // namespace vexmoro::platform
