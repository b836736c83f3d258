/*
 * Keeps a table of controller handles, each with a virtual pad once plugged in, and turns each
 * report into a full set of button and axis events for that pad. A caller connects, allocates a
 * target, adds it, sends updates, then removes and frees it; adding before connecting or updating
 * before adding returns an error code. One mutex guards the table and stays held while a device is
 * created or written to. Dropping unchanged values and returning the pad to rest are left to
 * UinputDevice.
 */
#include "platform/uinput_game_controller.hpp"

#include <linux/input.h>

#include <cstdio>

namespace vexmoro::platform {
namespace {

struct ButtonCode {
    uint16_t bit;
    uint16_t code;
};

// As the kernel reports a real pad: X and Y are BTN_X and BTN_Y, which the kernel also names
// BTN_NORTH and BTN_WEST.
constexpr ButtonCode kButtons[] = {
    {XUSB_GAMEPAD_A, BTN_A},
    {XUSB_GAMEPAD_B, BTN_B},
    {XUSB_GAMEPAD_X, BTN_X},
    {XUSB_GAMEPAD_Y, BTN_Y},
    {XUSB_GAMEPAD_LEFT_SHOULDER, BTN_TL},
    {XUSB_GAMEPAD_RIGHT_SHOULDER, BTN_TR},
    {XUSB_GAMEPAD_BACK, BTN_SELECT},
    {XUSB_GAMEPAD_START, BTN_START},
    {XUSB_GAMEPAD_GUIDE, BTN_MODE},
    {XUSB_GAMEPAD_LEFT_THUMB, BTN_THUMBL},
    {XUSB_GAMEPAD_RIGHT_THUMB, BTN_THUMBR},
};

// Only declared, for readers of the device; report_events sends stick values without applying it.
constexpr int32_t kStickFlat = 128;

// The report's stick axes point up; the device's point down.
int32_t downward(int16_t up) { return up == INT16_MIN ? INT16_MAX : -int32_t{up}; }

// Opposite directions held together cancel out: the negative one alone gives -1, the positive one
// alone 1, both or neither 0.
int32_t pair(uint16_t buttons, uint16_t negative, uint16_t positive) {
    return ((buttons & positive) ? 1 : 0) - ((buttons & negative) ? 1 : 0);
}

void report_failure(const std::string& error) {
    std::fprintf(stderr, "Game controller: %s\n", error.c_str());
}

}  // namespace

UinputGameControllerBus::UinputGameControllerBus(std::shared_ptr<KernelCalls> kernel) : kernel_(std::move(kernel)) {}

DeviceDescription UinputGameControllerBus::description() {
    DeviceDescription d;
    d.name = "Vexmoro X-Box 360 pad";
    d.bustype = BUS_USB;
    d.vendor = VENDOR;
    d.product = PRODUCT;
    d.version = VERSION;
    for (const auto& b : kButtons) d.keys.push_back(b.code);
    // The trailing 0 is the axis's rest value. With it the device centres the sticks, lets go of
    // the triggers and clears the hat before it goes away.
    for (uint16_t stick : {ABS_X, ABS_Y, ABS_RX, ABS_RY})
        d.axes.push_back({stick, INT16_MIN, INT16_MAX, 0, kStickFlat, 0, 0});
    for (uint16_t trigger : {ABS_Z, ABS_RZ}) d.axes.push_back({trigger, 0, UINT8_MAX, 0, 0, 0, 0});
    for (uint16_t hat : {ABS_HAT0X, ABS_HAT0Y}) d.axes.push_back({hat, -1, 1, 0, 0, 0, 0});
    return d;
}

std::vector<InputEvent> UinputGameControllerBus::report_events(const XusbReport& r) {
    std::vector<InputEvent> events;
    // Released buttons are sent as 0 as well; leaving one out would keep it pressed on the device.
    for (const auto& b : kButtons) events.push_back({EV_KEY, b.code, (r.wButtons & b.bit) ? 1 : 0});
    events.push_back({EV_ABS, ABS_HAT0X, pair(r.wButtons, XUSB_GAMEPAD_DPAD_LEFT, XUSB_GAMEPAD_DPAD_RIGHT)});
    events.push_back({EV_ABS, ABS_HAT0Y, pair(r.wButtons, XUSB_GAMEPAD_DPAD_UP, XUSB_GAMEPAD_DPAD_DOWN)});
    events.push_back({EV_ABS, ABS_X, r.sThumbLX});
    // The y axes are flipped: 20000 becomes -20000, and -32768, whose negation would be 32768,
    // becomes 32767, the axis maximum.
    events.push_back({EV_ABS, ABS_Y, downward(r.sThumbLY)});
    events.push_back({EV_ABS, ABS_RX, r.sThumbRX});
    events.push_back({EV_ABS, ABS_RY, downward(r.sThumbRY)});
    events.push_back({EV_ABS, ABS_Z, r.bLeftTrigger});
    events.push_back({EV_ABS, ABS_RZ, r.bRightTrigger});
    return events;
}

VigemError UinputGameControllerBus::connect() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (connected_) return VigemError::VIGEM_ERROR_BUS_ALREADY_CONNECTED;
    // Opens nothing, so trouble with /dev/uinput first shows in target_add.
    connected_ = true;
    return VigemError::VIGEM_ERROR_NONE;
}

GamepadTarget UinputGameControllerBus::target_x360_alloc() {
    std::lock_guard<std::mutex> lock(mutex_);
    GamepadTarget target = next_target_++;
    targets_[target] = nullptr;
    return target;
}

VigemError UinputGameControllerBus::target_add(GamepadTarget target) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!connected_) return VigemError::VIGEM_ERROR_BUS_NOT_FOUND;
    auto it = targets_.find(target);
    if (it == targets_.end()) return VigemError::VIGEM_ERROR_INVALID_TARGET;
    if (it->second) return VigemError::VIGEM_ERROR_ALREADY_CONNECTED;
    std::string error;
    // On failure the entry stays null, so the handle remains valid and adding it can be tried
    // again.
    it->second = UinputDevice::create(kernel_, description(), &error);
    if (!it->second) {
        report_failure(error);
        return VigemError::VIGEM_ERROR_BUS_ACCESS_FAILED;
    }
    return VigemError::VIGEM_ERROR_NONE;
}

bool UinputGameControllerBus::target_is_attached(GamepadTarget target) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = targets_.find(target);
    // A device can be gone while still in the table, after UinputDevice::destroy_all.
    return it != targets_.end() && it->second && !it->second->destroyed();
}

VigemError UinputGameControllerBus::target_x360_update(GamepadTarget target, const XusbReport& report) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = targets_.find(target);
    if (it == targets_.end()) return VigemError::VIGEM_ERROR_INVALID_TARGET;
    if (!it->second) return VigemError::VIGEM_ERROR_TARGET_NOT_PLUGGED_IN;
    std::string error;
    if (!it->second->send(report_events(report), &error)) {
        report_failure(error);
        return VigemError::VIGEM_ERROR_BUS_ACCESS_FAILED;
    }
    return VigemError::VIGEM_ERROR_NONE;
}

// Unplugs but keeps the handle, so the target can be added again; target_free drops it.
VigemError UinputGameControllerBus::target_remove(GamepadTarget target) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = targets_.find(target);
    if (it == targets_.end()) return VigemError::VIGEM_ERROR_INVALID_TARGET;
    if (!it->second) return VigemError::VIGEM_ERROR_TARGET_NOT_PLUGGED_IN;
    it->second.reset();  // released and centred, then gone
    return VigemError::VIGEM_ERROR_NONE;
}

void UinputGameControllerBus::target_free(GamepadTarget target) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Erasing also destroys a device still plugged in; an unknown handle is ignored.
    targets_.erase(target);
}

void UinputGameControllerBus::disconnect() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The handles survive without a device and can be added again after a new connect.
    for (auto& [target, device] : targets_) device.reset();
    connected_ = false;
}

UinputDevice* UinputGameControllerBus::device(GamepadTarget target) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = targets_.find(target);
    // The table keeps ownership: the pointer dies with target_remove, target_free or disconnect.
    return it == targets_.end() ? nullptr : it->second.get();
}

}  // namespace vexmoro::platform
