#pragma once
// Modal message boxes.
#include <cstdint>
#include <string>

namespace vexmoro::platform {

inline constexpr uint32_t MB_OK = 0x00000000;
inline constexpr uint32_t MB_ICONERROR = 0x00000010;
inline constexpr uint32_t MB_ICONWARNING = 0x00000030;
inline constexpr uint32_t MB_ICONINFORMATION = 0x00000040;
inline constexpr uint32_t MB_SETFOREGROUND = 0x00010000;
inline constexpr uint32_t MB_TOPMOST = 0x00040000;
inline constexpr int IDOK = 1;
inline constexpr int IDTIMEOUT = 32000;

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box and blocks until the user closes it; returns the button (IDOK).
    virtual int message_box(const std::string& text, const std::string& caption, uint32_t flags) = 0;
    // As message_box, but the box closes itself after timeout_ms (returning IDTIMEOUT).
    virtual int timed_message_box(const std::string& text, const std::string& caption, uint32_t flags,
                                  uint32_t timeout_ms) = 0;
};

}  // namespace vexmoro::platform
