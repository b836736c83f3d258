#pragma once
// Touch injection, the synthetic pen and the virtual game controller where /dev/uinput cannot
// be used (X11 has no equivalent). Every call fails the way a refused system call does, with a
// message text that carries the reason, so the callers report it and carry on.
#include <string>
#include <utility>

#include "platform/game_controller.hpp"
#include "platform/pen_injection.hpp"
#include "platform/touch_injection.hpp"

namespace vexmoro::platform {

class UnavailableTouchInjection : public TouchInjection {
public:
    // `reason`: why the back end that would serve is missing; empty when none is known.
    explicit UnavailableTouchInjection(std::string reason = "") : reason_(std::move(reason)) {}
    bool initialize_touch_injection(uint32_t, uint32_t) override { return false; }
    bool inject_touch_input(uint32_t, const POINTER_TOUCH_INFO*) override { return false; }
    std::string last_error_message() override;

private:
    std::string reason_;
};

class UnavailablePenInjection : public PenInjection {
public:
    explicit UnavailablePenInjection(std::string reason = "") : reason_(std::move(reason)) {}
    PointerDeviceHandle create_synthetic_pointer_device(uint32_t, uint32_t, uint32_t) override { return 0; }
    bool inject_synthetic_pointer_input(PointerDeviceHandle, const POINTER_TYPE_INFO*, uint32_t) override {
        return false;
    }
    std::string last_error_message() override;

private:
    std::string reason_;
};

class UnavailableGameControllerBus : public GameControllerBus {
public:
    explicit UnavailableGameControllerBus(std::string reason = {}) : reason_(std::move(reason)) {}
    bool available() override { return false; }
    std::string unavailable_reason() const override { return reason_; }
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

private:
    std::string reason_;
};

}  // namespace vexmoro::platform
