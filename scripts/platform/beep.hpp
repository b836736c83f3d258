#pragma once
// The system beep.
#include <cstdint>

namespace vexmoro::platform {

class Beeper {
public:
    virtual ~Beeper() = default;
    // Sounds a tone and blocks for its duration.
    virtual bool beep(uint32_t frequency_hz, uint32_t duration_ms) = 0;
};

}  // namespace vexmoro::platform
