#pragma once
// The synthetic pen as a virtual pen tablet over the whole screen (/dev/uinput), one tablet per
// synthetic device. A record's flags say where the pen is: in range (hovering), in contact, or
// gone; its pen flags choose the pen or the eraser end and the barrel button. A pen goes down
// once and moves in contact only while down; a frame that breaks that order is refused.
#include <map>
#include <memory>
#include <mutex>

#include "platform/kernel_calls.hpp"
#include "platform/pen_injection.hpp"
#include "platform/screens.hpp"
#include "platform/uinput_device.hpp"
#include "platform/uinput_screen_area.hpp"

namespace vexmoro::platform {

class UinputPenInjection : public PenInjection {
public:
    static constexpr int32_t MAX_PRESSURE = 1024;
    // Pressure of a contact whose record gives none: the middle of the range.
    static constexpr int32_t DEFAULT_PRESSURE = 512;

    UinputPenInjection(std::shared_ptr<KernelCalls> kernel, std::shared_ptr<Screens> screens);
    // Creates one pen tablet over the screen area of that moment (pen pointers only, one each).
    PointerDeviceHandle create_synthetic_pointer_device(uint32_t pointer_type, uint32_t max_count,
                                                        uint32_t feedback_mode) override;
    bool inject_synthetic_pointer_input(PointerDeviceHandle device, const POINTER_TYPE_INFO* info,
                                        uint32_t count) override;
    std::string last_error_message() override;

    static DeviceDescription description(const ScreenArea& area);
    UinputDevice* device(PointerDeviceHandle handle);

private:
    struct Pen {
        std::unique_ptr<UinputDevice> device;
        ScreenArea area;
        bool in_range = false;
        bool in_contact = false;
        uint16_t tool = 0;  // the tool in range, when in range
    };
    struct Target {
        bool in_range = false;
        bool in_contact = false;
        uint16_t tool = 0;
    };

    bool fail(std::string message);
    // Where the record puts the pen; false (with the reason kept) when it cannot go there.
    bool target_of(const Pen& pen, const POINTER_PEN_INFO& record, Target& target);
    std::vector<InputEvent> events_for(const Pen& pen, const POINTER_PEN_INFO& record, const Target& target) const;

    std::mutex mutex_;
    std::shared_ptr<KernelCalls> kernel_;
    std::shared_ptr<Screens> screens_;
    std::map<PointerDeviceHandle, Pen> pens_;
    PointerDeviceHandle next_handle_ = 1;
    std::string last_error_;
};

}  // namespace vexmoro::platform
