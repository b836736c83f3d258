#pragma once
// The virtual game controller as a virtual wired Xbox 360 pad (/dev/uinput): the controller's
// vendor and product ids and the layout the kernel gives a real one, so that games and their
// libraries map it without configuration. The "bus" is /dev/uinput itself; each plugged target
// is one device.
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/game_controller.hpp"
#include "platform/kernel_calls.hpp"
#include "platform/uinput_device.hpp"

namespace vexmoro::platform {

class UinputGameControllerBus : public GameControllerBus {
public:
    static constexpr uint16_t VENDOR = 0x045e;   // Microsoft
    static constexpr uint16_t PRODUCT = 0x028e;  // Xbox 360 controller
    static constexpr uint16_t VERSION = 0x0114;

    explicit UinputGameControllerBus(std::shared_ptr<KernelCalls> kernel);
    bool available() override { return true; }
    VigemError connect() override;
    GamepadTarget target_x360_alloc() override;
    VigemError target_add(GamepadTarget target) override;
    bool target_is_attached(GamepadTarget target) override;
    VigemError target_x360_update(GamepadTarget target, const XusbReport& report) override;
    VigemError target_remove(GamepadTarget target) override;
    void target_free(GamepadTarget target) override;
    void disconnect() override;

    static DeviceDescription description();
    // The whole report as device events (the device sends only what changed).
    static std::vector<InputEvent> report_events(const XusbReport& report);
    UinputDevice* device(GamepadTarget target);

private:
    std::mutex mutex_;
    std::shared_ptr<KernelCalls> kernel_;
    bool connected_ = false;
    std::map<GamepadTarget, std::unique_ptr<UinputDevice>> targets_;  // null while not plugged in
    GamepadTarget next_target_ = 1;
};

}  // namespace vexmoro::platform
