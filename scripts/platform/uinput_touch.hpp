#pragma once
// Touch injection through a virtual multi-touch screen (/dev/uinput). Each contact id is a slot
// of the screen; a contact goes down, moves and goes up, and a frame that breaks that order (a
// down for a contact already down, a move of a contact that is not down) is refused as a whole.
// Lifting a contact that is not down lifts nothing and is no error.
#include <array>
#include <memory>
#include <mutex>

#include "platform/kernel_calls.hpp"
#include "platform/screens.hpp"
#include "platform/touch_injection.hpp"
#include "platform/uinput_device.hpp"
#include "platform/uinput_screen_area.hpp"

namespace vexmoro::platform {

class UinputTouchInjection : public TouchInjection {
public:
    static constexpr uint32_t SLOTS = 10;

    UinputTouchInjection(std::shared_ptr<KernelCalls> kernel, std::shared_ptr<Screens> screens);
    // Creates the touch screen on first use, over the screen area of that moment.
    bool initialize_touch_injection(uint32_t max_count, uint32_t feedback_mode) override;
    bool inject_touch_input(uint32_t count, const POINTER_TOUCH_INFO* contacts) override;
    std::string last_error_message() override;

    // The device's description for a screen area.
    static DeviceDescription description(const ScreenArea& area);
    UinputDevice* device() { return device_.get(); }

private:
    bool fail(std::string message);
    bool check_frame(uint32_t count, const POINTER_TOUCH_INFO* contacts);
    struct Contacts {
        std::array<bool, SLOTS> down{};
        std::array<std::pair<int32_t, int32_t>, SLOTS> where{};  // device units
        int32_t next_tracking_id = 0;
    };
    // The frame's events; `contacts` becomes the state after the frame.
    std::vector<InputEvent> frame_events(uint32_t count, const POINTER_TOUCH_INFO* records, Contacts& contacts) const;

    std::mutex mutex_;
    std::shared_ptr<KernelCalls> kernel_;
    std::shared_ptr<Screens> screens_;
    std::unique_ptr<UinputDevice> device_;
    ScreenArea area_;
    uint32_t max_count_ = 0;
    Contacts contacts_;
    std::string last_error_;
};

}  // namespace vexmoro::platform
