#pragma once
// Services this system cannot offer under X11 (and without /dev/uinput): touch injection, the
// synthetic pen and the virtual game controller. Every call fails the way a refused system
// call does, with a message text, so the callers report it and carry on.
#include "platform/game_controller.hpp"
#include "platform/pen_injection.hpp"
#include "platform/touch_injection.hpp"

namespace vexmoro::platform {

class UnavailableTouchInjection : public TouchInjection {
public:
    bool initialize_touch_injection(uint32_t, uint32_t) override { return false; }
    bool inject_touch_input(uint32_t, const POINTER_TOUCH_INFO*) override { return false; }
    std::string last_error_message() override;
};

class UnavailablePenInjection : public PenInjection {
public:
    PointerDeviceHandle create_synthetic_pointer_device(uint32_t, uint32_t, uint32_t) override { return 0; }
    bool inject_synthetic_pointer_input(PointerDeviceHandle, const POINTER_TYPE_INFO*, uint32_t) override {
        return false;
    }
    std::string last_error_message() override;
};

class UnavailableGameControllerBus : public GameControllerBus {
public:
    bool available() override { return false; }
    VigemError connect() override { return VigemError::VIGEM_ERROR_BUS_NOT_FOUND; }
    GamepadTarget target_x360_alloc() override { return 0; }
    VigemError target_add(GamepadTarget) override { return VigemError::VIGEM_ERROR_BUS_NOT_FOUND; }
    bool target_is_attached(GamepadTarget) override { return false; }
    VigemError target_x360_update(GamepadTarget, const XusbReport&) override {
        return VigemError::VIGEM_ERROR_BUS_NOT_FOUND;
    }
    VigemError target_remove(GamepadTarget) override { return VigemError::VIGEM_ERROR_BUS_NOT_FOUND; }
    void target_free(GamepadTarget) override {}
    void disconnect() override {}
};

}  // namespace vexmoro::platform
