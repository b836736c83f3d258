#pragma once
// Synthetic mouse and keyboard input, shaped like the Windows calls the pointer and keyboard
// actions were designed around: the actions build the same input records and the back end
// (X11, recording) turns them into real events or keeps them for inspection.
#include <cstdint>
#include <optional>
#include <span>

namespace vexmoro::platform {

// Input record kinds.
inline constexpr uint32_t INPUT_MOUSE = 0;
inline constexpr uint32_t INPUT_KEYBOARD = 1;

// Mouse record flags.
inline constexpr uint32_t MOUSEEVENTF_MOVE = 0x0001;
inline constexpr uint32_t MOUSEEVENTF_LEFTDOWN = 0x0002;
inline constexpr uint32_t MOUSEEVENTF_LEFTUP = 0x0004;
inline constexpr uint32_t MOUSEEVENTF_RIGHTDOWN = 0x0008;
inline constexpr uint32_t MOUSEEVENTF_RIGHTUP = 0x0010;
inline constexpr uint32_t MOUSEEVENTF_MIDDLEDOWN = 0x0020;
inline constexpr uint32_t MOUSEEVENTF_MIDDLEUP = 0x0040;
inline constexpr uint32_t MOUSEEVENTF_WHEEL = 0x0800;
inline constexpr uint32_t MOUSEEVENTF_HWHEEL = 0x1000;
inline constexpr uint32_t MOUSEEVENTF_ABSOLUTE = 0x8000;
inline constexpr int32_t WHEEL_DELTA = 120;

// Keyboard record flags.
inline constexpr uint32_t KEYEVENTF_EXTENDEDKEY = 0x0001;
inline constexpr uint32_t KEYEVENTF_KEYUP = 0x0002;
inline constexpr uint32_t KEYEVENTF_UNICODE = 0x0004;
inline constexpr uint32_t KEYEVENTF_SCANCODE = 0x0008;

// map_virtual_key translation kinds.
inline constexpr unsigned MAPVK_VK_TO_VSC = 0;
inline constexpr unsigned MAPVK_VSC_TO_VK = 1;

struct MouseInput {
    int32_t dx = 0;
    int32_t dy = 0;
    uint32_t mouseData = 0;  // wheel amount, two's complement when negative
    uint32_t dwFlags = 0;
    uint32_t time = 0;
    uintptr_t dwExtraInfo = 0;
};

struct KeyboardInput {
    uint16_t wVk = 0;
    uint16_t wScan = 0;
    uint32_t dwFlags = 0;
    uint32_t time = 0;
    uintptr_t dwExtraInfo = 0;
};

struct InputRecord {
    uint32_t type = INPUT_MOUSE;
    MouseInput mi;
    KeyboardInput ki;

    static InputRecord mouse(int32_t dx, int32_t dy, uint32_t data, uint32_t flags) {
        InputRecord r;
        r.type = INPUT_MOUSE;
        r.mi.dx = dx;
        r.mi.dy = dy;
        r.mi.mouseData = data;
        r.mi.dwFlags = flags;
        return r;
    }
    static InputRecord key(uint16_t vk, uint16_t scan, uint32_t flags) {
        InputRecord r;
        r.type = INPUT_KEYBOARD;
        r.ki.wVk = vk;
        r.ki.wScan = scan;
        r.ki.dwFlags = flags;
        return r;
    }
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

class SyntheticInput {
public:
    virtual ~SyntheticInput() = default;
    // Injects the records in order; returns how many were injected.
    virtual unsigned send_input(std::span<const InputRecord> records) = 0;
    // Places the cursor at desktop pixels (origin: the primary monitor's top-left corner).
    virtual bool set_cursor_pos(int x, int y) = 0;
    // The cursor position in desktop pixels; empty when it cannot be read.
    virtual std::optional<Point> get_cursor_pos() = 0;
    // Virtual key <-> set-1 scan code under the active layout; 0 when there is none. Unless a
    // back end knows better, the layout is the key table's US layout.
    virtual unsigned map_virtual_key(unsigned code, unsigned map_type);
    // The key that types a character: low byte the virtual key, high byte the shift state
    // (1 shift, 2 control, 4 alt); -1 when the layout has no key for it. US layout by default.
    virtual int16_t vk_key_scan(char16_t ch);
    // Bit 0x8000: the key is down; bit 1: the key is toggled on (Num Lock, Caps Lock).
    virtual int16_t get_key_state(int vk) = 0;
    // For a process about to end without its stop sequence: releases every key and button this
    // back end pressed and did not release, and presses nothing from then on (a thread still
    // sending must not press anything again). Back ends that press nothing real do nothing.
    virtual void let_go() {}

    unsigned send_one(const InputRecord& record) { return send_input(std::span<const InputRecord>(&record, 1)); }
};

}  // namespace vexmoro::platform
