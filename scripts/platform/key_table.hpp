#pragma once
// The one table between the Windows key codes that the key actions are written in (virtual-key
// codes and set-1 scan codes) and X keysyms. It covers every key the action tables name, on a
// US layout.
#include <cstdint>

namespace vexmoro::platform {

// Virtual-key codes that the actions name.
inline constexpr unsigned VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D, VK_SHIFT = 0x10,
                          VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_KANA = 0x15,
                          VK_JUNJA = 0x17, VK_FINAL = 0x18, VK_KANJI = 0x19, VK_ESCAPE = 0x1B, VK_CONVERT = 0x1C,
                          VK_NONCONVERT = 0x1D, VK_ACCEPT = 0x1E, VK_MODECHANGE = 0x1F, VK_SPACE = 0x20,
                          VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25,
                          VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SELECT = 0x29, VK_PRINT = 0x2A,
                          VK_EXECUTE = 0x2B, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_HELP = 0x2F,
                          VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D, VK_SLEEP = 0x5F, VK_NUMPAD0 = 0x60,
                          VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D,
                          VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F12 = 0x7B, VK_F24 = 0x87,
                          VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1,
                          VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5;

struct KeyEntry {
    unsigned vk;           // Windows virtual-key code
    unsigned long keysym;  // X keysym
    unsigned scan;         // set-1 make code (without the E0 prefix)
    bool extended;         // the make code follows an E0 prefix
};

// The entry of a virtual key; nullptr when the table has none.
const KeyEntry* key_by_vk(unsigned vk);
// The X keysym of a virtual key; 0 when none.
unsigned long vk_to_keysym(unsigned vk);
// The X keysym of a set-1 scan code. Values from 1152 (1024 + 128) up stand for E0-prefixed
// keys (the make code is the value less 1152), as do codes sent with the extended flag;
// 0xB7 is Print Screen and 0xC5 Pause. 0 when unknown.
unsigned long scan_to_keysym(unsigned scan, bool extended);
// Virtual key to scan code (without E0) and back, as a US layout answers; 0 when none.
unsigned vk_to_scan(unsigned vk);
unsigned scan_to_vk(unsigned scan);
// The key that types an ASCII character on a US layout: low byte the virtual key, high byte
// 1 when shift is needed; -1 when no key types it.
int16_t char_to_vk(char16_t ch);
// The X keysym of a Unicode character.
unsigned long char_to_keysym(char32_t ch);

}  // namespace vexmoro::platform
