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

// Button bits of the report's wButtons, the XInput layout.
inline constexpr uint16_t XUSB_GAMEPAD_DPAD_UP = 0x0001;
inline constexpr uint16_t XUSB_GAMEPAD_DPAD_DOWN = 0x0002;
inline constexpr uint16_t XUSB_GAMEPAD_DPAD_LEFT = 0x0004;
inline constexpr uint16_t XUSB_GAMEPAD_DPAD_RIGHT = 0x0008;
inline constexpr uint16_t XUSB_GAMEPAD_START = 0x0010;
inline constexpr uint16_t XUSB_GAMEPAD_BACK = 0x0020;
inline constexpr uint16_t XUSB_GAMEPAD_LEFT_THUMB = 0x0040;
inline constexpr uint16_t XUSB_GAMEPAD_RIGHT_THUMB = 0x0080;
inline constexpr uint16_t XUSB_GAMEPAD_LEFT_SHOULDER = 0x0100;
inline constexpr uint16_t XUSB_GAMEPAD_RIGHT_SHOULDER = 0x0200;
inline constexpr uint16_t XUSB_GAMEPAD_GUIDE = 0x0400;
inline constexpr uint16_t XUSB_GAMEPAD_A = 0x1000;
inline constexpr uint16_t XUSB_GAMEPAD_B = 0x2000;
inline constexpr uint16_t XUSB_GAMEPAD_X = 0x4000;
inline constexpr uint16_t XUSB_GAMEPAD_Y = 0x8000;

// The Xbox 360 report handed to the bus as a whole: the buttons (d-pad included) as bits,
// triggers 0 (released) to 255, sticks -32768 to 32767 with 0 at the centre and up positive.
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
    // When not available: why not and what to do, in this system's terms; empty when the back end
    // cannot tell.
    virtual std::string unavailable_reason() const { return {}; }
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
