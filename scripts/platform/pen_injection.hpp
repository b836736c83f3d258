#pragma once
// Synthetic pen device.
#include <cstdint>
#include <string>

#include "platform/pointer_records.hpp"

namespace vexmoro::platform {

// A synthetic pointer device handle; 0 is "no device".
using PointerDeviceHandle = uintptr_t;

class PenInjection {
public:
    virtual ~PenInjection() = default;
    // Creates a synthetic pointer device; 0 on failure.
    virtual PointerDeviceHandle create_synthetic_pointer_device(uint32_t pointer_type, uint32_t max_count,
                                                                uint32_t feedback_mode) = 0;
    // Injects count pointer records through the device; false on failure.
    virtual bool inject_synthetic_pointer_input(PointerDeviceHandle device, const POINTER_TYPE_INFO* info,
                                                uint32_t count) = 0;
    virtual std::string last_error_message() = 0;
};

}  // namespace vexmoro::platform
