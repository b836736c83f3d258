#pragma once
// Synthetic touch contacts.
#include <cstdint>
#include <string>

#include "platform/pointer_records.hpp"

namespace vexmoro::platform {

class TouchInjection {
public:
    virtual ~TouchInjection() = default;
    // Prepares injection of up to max_count simultaneous contacts; false on failure.
    virtual bool initialize_touch_injection(uint32_t max_count, uint32_t feedback_mode) = 0;
    // Injects count consecutive contacts as one frame; false on failure (see last_error_message).
    virtual bool inject_touch_input(uint32_t count, const POINTER_TOUCH_INFO* contacts) = 0;
    // The system's text for the calling thread's last failure.
    virtual std::string last_error_message() = 0;
};

}  // namespace vexmoro::platform
