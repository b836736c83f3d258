/*
 * Translates between Windows virtual keys, set-1 scan codes, characters and X keysyms, using
 * constant tables for a US layout. The virtual-key table answers lookups by virtual key and also
 * leads from a scan code back to a virtual key. Two scan tables, one for plain and one for
 * E0-prefixed keys, lead from scan codes to keysyms. Characters go either to a virtual key with a
 * shift bit or straight to a keysym by arithmetic. The SyntheticInput members at the end answer
 * from the same data. The tables are fixed at compile time, so no call depends on an earlier one.
 */
#include "platform/key_table.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>

#include "platform/synthetic_input.hpp"

namespace vexmoro::platform {
namespace {

// Virtual keys, US layout.
constexpr KeyEntry kVirtualKeys[] = {
    {0x08, XK_BackSpace, 0x0E, false},
    {0x09, XK_Tab, 0x0F, false},
    {0x0C, XK_Clear, 0x4C, false},
    {0x0D, XK_Return, 0x1C, false},
    {0x10, XK_Shift_L, 0x2A, false},
    {0x11, XK_Control_L, 0x1D, false},
    {0x12, XK_Alt_L, 0x38, false},
    {0x13, XK_Pause, 0x45, false},
    {0x14, XK_Caps_Lock, 0x3A, false},
    {0x15, XK_Hangul, 0x72, false},
    {0x17, XK_Hangul_Jeonja, 0, false},
    {0x18, XK_Hangul_End, 0, false},
    {0x19, XK_Kanji, 0x71, false},
    {0x1B, XK_Escape, 0x01, false},
    {0x1C, XK_Henkan, 0x79, false},
    {0x1D, XK_Muhenkan, 0x7B, false},
    {0x1E, 0x10081264, 0, false},  // XF86KbdInputAssistAccept: the input method's accept key
    {0x1F, XK_Mode_switch, 0, false},
    {0x20, XK_space, 0x39, false},
    {0x21, XK_Prior, 0x49, true},
    {0x22, XK_Next, 0x51, true},
    {0x23, XK_End, 0x4F, true},
    {0x24, XK_Home, 0x47, true},
    {0x25, XK_Left, 0x4B, true},
    {0x26, XK_Up, 0x48, true},
    {0x27, XK_Right, 0x4D, true},
    {0x28, XK_Down, 0x50, true},
    {0x29, XK_Select, 0, false},
    {0x2A, XK_Print, 0, false},
    {0x2B, XK_Execute, 0, false},
    {0x2C, XK_Print, 0x37, true},
    {0x2D, XK_Insert, 0x52, true},
    {0x2E, XK_Delete, 0x53, true},
    {0x2F, XK_Help, 0, false},
    {0x30, XK_0, 0x0B, false},
    {0x31, XK_1, 0x02, false},
    {0x32, XK_2, 0x03, false},
    {0x33, XK_3, 0x04, false},
    {0x34, XK_4, 0x05, false},
    {0x35, XK_5, 0x06, false},
    {0x36, XK_6, 0x07, false},
    {0x37, XK_7, 0x08, false},
    {0x38, XK_8, 0x09, false},
    {0x39, XK_9, 0x0A, false},
    {0x41, XK_a, 0x1E, false},
    {0x42, XK_b, 0x30, false},
    {0x43, XK_c, 0x2E, false},
    {0x44, XK_d, 0x20, false},
    {0x45, XK_e, 0x12, false},
    {0x46, XK_f, 0x21, false},
    {0x47, XK_g, 0x22, false},
    {0x48, XK_h, 0x23, false},
    {0x49, XK_i, 0x17, false},
    {0x4A, XK_j, 0x24, false},
    {0x4B, XK_k, 0x25, false},
    {0x4C, XK_l, 0x26, false},
    {0x4D, XK_m, 0x32, false},
    {0x4E, XK_n, 0x31, false},
    {0x4F, XK_o, 0x18, false},
    {0x50, XK_p, 0x19, false},
    {0x51, XK_q, 0x10, false},
    {0x52, XK_r, 0x13, false},
    {0x53, XK_s, 0x1F, false},
    {0x54, XK_t, 0x14, false},
    {0x55, XK_u, 0x16, false},
    {0x56, XK_v, 0x2F, false},
    {0x57, XK_w, 0x11, false},
    {0x58, XK_x, 0x2D, false},
    {0x59, XK_y, 0x15, false},
    {0x5A, XK_z, 0x2C, false},
    {0x5B, XK_Super_L, 0x5B, true},
    {0x5C, XK_Super_R, 0x5C, true},
    {0x5D, XK_Menu, 0x5D, true},
    {0x5F, XF86XK_Sleep, 0x5F, true},
    {0x60, XK_KP_0, 0x52, false},
    {0x61, XK_KP_1, 0x4F, false},
    {0x62, XK_KP_2, 0x50, false},
    {0x63, XK_KP_3, 0x51, false},
    {0x64, XK_KP_4, 0x4B, false},
    {0x65, XK_KP_5, 0x4C, false},
    {0x66, XK_KP_6, 0x4D, false},
    {0x67, XK_KP_7, 0x47, false},
    {0x68, XK_KP_8, 0x48, false},
    {0x69, XK_KP_9, 0x49, false},
    {0x6A, XK_KP_Multiply, 0x37, false},
    {0x6B, XK_KP_Add, 0x4E, false},
    {0x6C, XK_KP_Separator, 0, false},
    {0x6D, XK_KP_Subtract, 0x4A, false},
    {0x6E, XK_KP_Decimal, 0x53, false},
    {0x6F, XK_KP_Divide, 0x35, true},
    {0x70, XK_F1, 0x3B, false},
    {0x71, XK_F2, 0x3C, false},
    {0x72, XK_F3, 0x3D, false},
    {0x73, XK_F4, 0x3E, false},
    {0x74, XK_F5, 0x3F, false},
    {0x75, XK_F6, 0x40, false},
    {0x76, XK_F7, 0x41, false},
    {0x77, XK_F8, 0x42, false},
    {0x78, XK_F9, 0x43, false},
    {0x79, XK_F10, 0x44, false},
    {0x7A, XK_F11, 0x57, false},
    {0x7B, XK_F12, 0x58, false},
    {0x7C, XK_F13, 0x64, false},
    {0x7D, XK_F14, 0x65, false},
    {0x7E, XK_F15, 0x66, false},
    {0x7F, XK_F16, 0x67, false},
    {0x80, XK_F17, 0x68, false},
    {0x81, XK_F18, 0x69, false},
    {0x82, XK_F19, 0x6A, false},
    {0x83, XK_F20, 0x6B, false},
    {0x84, XK_F21, 0x6C, false},
    {0x85, XK_F22, 0x6D, false},
    {0x86, XK_F23, 0x6E, false},
    {0x87, XK_F24, 0x76, false},
    {0x90, XK_Num_Lock, 0x45, false},
    {0x91, XK_Scroll_Lock, 0x46, false},
    {0xA0, XK_Shift_L, 0x2A, false},
    {0xA1, XK_Shift_R, 0x36, false},
    {0xA2, XK_Control_L, 0x1D, false},
    {0xA3, XK_Control_R, 0x1D, true},
    {0xA4, XK_Alt_L, 0x38, false},
    {0xA5, XK_Alt_R, 0x38, true},
    {0xA6, XF86XK_Back, 0x6A, true},
    {0xA7, XF86XK_Forward, 0x69, true},
    {0xA8, XF86XK_Refresh, 0x67, true},
    {0xA9, XF86XK_Stop, 0x68, true},
    {0xAA, XF86XK_Search, 0x65, true},
    {0xAB, XF86XK_Favorites, 0x66, true},
    {0xAC, XF86XK_HomePage, 0x32, true},
    {0xAD, XF86XK_AudioMute, 0x20, true},
    {0xAE, XF86XK_AudioLowerVolume, 0x2E, true},
    {0xAF, XF86XK_AudioRaiseVolume, 0x30, true},
    {0xB0, XF86XK_AudioNext, 0x19, true},
    {0xB1, XF86XK_AudioPrev, 0x10, true},
    {0xB2, XF86XK_AudioStop, 0x24, true},
    {0xB3, XF86XK_AudioPlay, 0x22, true},
    {0xB4, XF86XK_Mail, 0x6C, true},
    {0xB5, XF86XK_AudioMedia, 0x6D, true},
    {0xB6, XF86XK_MyComputer, 0x6B, true},
    {0xB7, XF86XK_Calculator, 0x21, true},
    {0xBA, XK_semicolon, 0x27, false},
    {0xBB, XK_equal, 0x0D, false},
    {0xBC, XK_comma, 0x33, false},
    {0xBD, XK_minus, 0x0C, false},
    {0xBE, XK_period, 0x34, false},
    {0xBF, XK_slash, 0x35, false},
    {0xC0, XK_grave, 0x29, false},
    {0xDB, XK_bracketleft, 0x1A, false},
    {0xDC, XK_backslash, 0x2B, false},
    {0xDD, XK_bracketright, 0x1B, false},
    {0xDE, XK_apostrophe, 0x28, false},
    {0xE2, XK_less, 0x56, false},
};

// Physical keys by set-1 make code.
struct ScanEntry {
    // Make code without the E0 prefix; which of the two arrays holds the entry tells whether the
    // prefix belongs to it.
    unsigned scan;
    unsigned long keysym;
};

// The keypad block 0x47 to 0x53 gives the digit and operator keysyms here; the navigation keys
// with the same make codes are in kExtendedScans. So 0x47 is XK_KP_7 when plain and XK_Home when
// extended.
constexpr ScanEntry kPlainScans[] = {
    {0x01, XK_Escape}, {0x02, XK_1}, {0x03, XK_2}, {0x04, XK_3}, {0x05, XK_4}, {0x06, XK_5},
    {0x07, XK_6}, {0x08, XK_7}, {0x09, XK_8}, {0x0A, XK_9}, {0x0B, XK_0}, {0x0C, XK_minus},
    {0x0D, XK_equal}, {0x0E, XK_BackSpace}, {0x0F, XK_Tab}, {0x10, XK_q}, {0x11, XK_w}, {0x12, XK_e},
    {0x13, XK_r}, {0x14, XK_t}, {0x15, XK_y}, {0x16, XK_u}, {0x17, XK_i}, {0x18, XK_o}, {0x19, XK_p},
    {0x1A, XK_bracketleft}, {0x1B, XK_bracketright}, {0x1C, XK_Return}, {0x1D, XK_Control_L},
    {0x1E, XK_a}, {0x1F, XK_s}, {0x20, XK_d}, {0x21, XK_f}, {0x22, XK_g}, {0x23, XK_h}, {0x24, XK_j},
    {0x25, XK_k}, {0x26, XK_l}, {0x27, XK_semicolon}, {0x28, XK_apostrophe}, {0x29, XK_grave},
    {0x2A, XK_Shift_L}, {0x2B, XK_backslash}, {0x2C, XK_z}, {0x2D, XK_x}, {0x2E, XK_c}, {0x2F, XK_v},
    {0x30, XK_b}, {0x31, XK_n}, {0x32, XK_m}, {0x33, XK_comma}, {0x34, XK_period}, {0x35, XK_slash},
    {0x36, XK_Shift_R}, {0x37, XK_KP_Multiply}, {0x38, XK_Alt_L}, {0x39, XK_space}, {0x3A, XK_Caps_Lock},
    {0x3B, XK_F1}, {0x3C, XK_F2}, {0x3D, XK_F3}, {0x3E, XK_F4}, {0x3F, XK_F5}, {0x40, XK_F6},
    {0x41, XK_F7}, {0x42, XK_F8}, {0x43, XK_F9}, {0x44, XK_F10}, {0x45, XK_Num_Lock},
    {0x46, XK_Scroll_Lock}, {0x47, XK_KP_7}, {0x48, XK_KP_8}, {0x49, XK_KP_9}, {0x4A, XK_KP_Subtract},
    {0x4B, XK_KP_4}, {0x4C, XK_KP_5}, {0x4D, XK_KP_6}, {0x4E, XK_KP_Add}, {0x4F, XK_KP_1},
    {0x50, XK_KP_2}, {0x51, XK_KP_3}, {0x52, XK_KP_0}, {0x53, XK_KP_Decimal}, {0x56, XK_less},
    {0x57, XK_F11}, {0x58, XK_F12}, {0x64, XK_F13}, {0x65, XK_F14}, {0x66, XK_F15}, {0x67, XK_F16},
    {0x68, XK_F17}, {0x69, XK_F18}, {0x6A, XK_F19}, {0x6B, XK_F20}, {0x6C, XK_F21}, {0x6D, XK_F22},
    {0x6E, XK_F23}, {0x76, XK_F24},
};

// Not sorted by code, so it must be searched from end to end. Keypad Enter (0x1C) appears only
// here: kVirtualKeys has no entry for it, and it can be reached by scan code but not by virtual
// key.
constexpr ScanEntry kExtendedScans[] = {
    {0x1C, XK_KP_Enter}, {0x1D, XK_Control_R}, {0x35, XK_KP_Divide}, {0x37, XK_Print}, {0x38, XK_Alt_R},
    {0x47, XK_Home}, {0x48, XK_Up}, {0x49, XK_Prior}, {0x4B, XK_Left}, {0x4D, XK_Right}, {0x4F, XK_End},
    {0x50, XK_Down}, {0x51, XK_Next}, {0x52, XK_Insert}, {0x53, XK_Delete}, {0x5B, XK_Super_L},
    {0x5C, XK_Super_R}, {0x5D, XK_Menu}, {0x5F, XF86XK_Sleep}, {0x10, XF86XK_AudioPrev},
    {0x19, XF86XK_AudioNext}, {0x20, XF86XK_AudioMute}, {0x21, XF86XK_Calculator}, {0x22, XF86XK_AudioPlay},
    {0x24, XF86XK_AudioStop}, {0x2E, XF86XK_AudioLowerVolume}, {0x30, XF86XK_AudioRaiseVolume},
    {0x32, XF86XK_HomePage}, {0x65, XF86XK_Search}, {0x66, XF86XK_Favorites}, {0x67, XF86XK_Refresh},
    {0x68, XF86XK_Stop}, {0x69, XF86XK_Forward}, {0x6A, XF86XK_Back}, {0x6B, XF86XK_MyComputer},
    {0x6C, XF86XK_Mail}, {0x6D, XF86XK_AudioMedia},
};

// E0-prefixed keys travel as 1024 + 128 + make code in the scan-code key table.
constexpr unsigned kExtendedBase = 1024 + 128;

// US layout: shifted characters and the virtual key of their key.
struct ShiftedChar {
    char ch;
    // Without the shift bit; char_to_vk adds 0x100 when it returns a character from this table.
    unsigned vk;
};
// Capital letters are left out because char_to_vk computes them. Each virtual key here is that of
// the unshifted character on the same key: '_' and '-' both have 0xBD.
constexpr ShiftedChar kShifted[] = {
    {'!', 0x31}, {'@', 0x32}, {'#', 0x33}, {'$', 0x34}, {'%', 0x35}, {'^', 0x36}, {'&', 0x37},
    {'*', 0x38}, {'(', 0x39}, {')', 0x30}, {'_', 0xBD}, {'+', 0xBB}, {'{', 0xDB}, {'}', 0xDD},
    {'|', 0xDC}, {':', 0xBA}, {'"', 0xDE}, {'<', 0xBC}, {'>', 0xBE}, {'?', 0xBF}, {'~', 0xC0},
};
// Laid out like ShiftedChar, but kept as its own type for characters typed without shift.
struct PlainChar {
    char ch;
    unsigned vk;
};
// Letters and digits are left out because char_to_vk computes them. Four control characters are
// included, but line feed is not, so char_to_vk answers -1 for it.
constexpr PlainChar kPlain[] = {
    {' ', 0x20}, {'-', 0xBD}, {'=', 0xBB}, {'[', 0xDB}, {']', 0xDD}, {'\\', 0xDC}, {';', 0xBA},
    {'\'', 0xDE}, {',', 0xBC}, {'.', 0xBE}, {'/', 0xBF}, {'`', 0xC0}, {'\b', 0x08}, {'\t', 0x09},
    {'\r', 0x0D}, {'\x1b', 0x1B},
};

}  // namespace

// Returns a pointer into the constant table, so it stays valid for the whole run and the caller
// must not free it. Virtual keys are unique in the table, so the first match is the only one.
const KeyEntry* key_by_vk(unsigned vk) {
    for (const auto& e : kVirtualKeys)
        if (e.vk == vk) return &e;
    return nullptr;
}

unsigned long vk_to_keysym(unsigned vk) {
    const KeyEntry* e = key_by_vk(vk);
    // 0 is X's NoSymbol, so it cannot be mistaken for a real key.
    return e ? e->keysym : 0;
}

// Brings both ways of marking an E0 key to one form, then searches the extended table before the
// plain one. The order matters because many make codes are in both: 0x1C is XK_KP_Enter with the
// prefix and XK_Return without it.
unsigned long scan_to_keysym(unsigned scan, bool extended) {
    // Neither scan table holds 0xB7 or 0xC5, so without these two tests both would end as 0. The
    // extended flag makes no difference to them.
    if (scan == 0xB7) return XK_Print;
    if (scan == 0xC5) return XK_Pause;
    // For example 1223 less 1152 is 71, or 0x47, which then counts as extended and gives XK_Home.
    if (scan >= kExtendedBase) {
        scan -= kExtendedBase;
        extended = true;
    }
    if (extended) {
        for (const auto& e : kExtendedScans)
            if (e.scan == scan) return e.keysym;
        // Keys whose E0 form is unknown here act as their plain key.
    }
    // Also reached by extended codes that found no match above: 0x1E with the flag set still gives
    // XK_a.
    for (const auto& e : kPlainScans)
        if (e.scan == scan) return e.keysym;
    return 0;
}

unsigned vk_to_scan(unsigned vk) {
    const KeyEntry* e = key_by_vk(vk);
    // 0 can mean two things: the virtual key is not in the table, or its entry has no scan code,
    // as with 0x29. The extended flag is dropped, so 0xA2 and 0xA3 both give 0x1D; a caller that
    // must tell them apart can read the flag through key_by_vk.
    return e ? e->scan : 0;
}

// Considers only entries without the E0 prefix, so it names the plain key of a make code: 0x48
// gives 0x68 (keypad 8), not 0x26 (Up).
unsigned scan_to_vk(unsigned scan) {
    // The first match wins, so table order decides between keys that share a code: 0x2A gives the
    // general shift 0x10, which stands before the left shift 0xA0. The two virtual keys excluded
    // share their codes with later entries; skipping them makes 0x4C give 0x65 and 0x45 give 0x90.
    for (const auto& e : kVirtualKeys)
        if (e.scan == scan && !e.extended && e.vk != 0x0C && e.vk != 0x13) return e.vk;
    // Also the answer for codes that occur only with the prefix, such as 0x5B.
    return 0;
}

// Letters and digits are computed, since their virtual keys run in sequence; other characters are
// looked up. The largest result is 0x1DE, for '"', so a found key is always positive and cannot
// collide with -1.
int16_t char_to_vk(char16_t ch) {
    if (ch >= 'a' && ch <= 'z') return static_cast<int16_t>(0x41 + (ch - 'a'));
    // Same virtual key as the small letter plus the shift bit: 'C' is 0x43 with 0x100, or 0x143.
    if (ch >= 'A' && ch <= 'Z') return static_cast<int16_t>(0x100 | (0x41 + (ch - 'A')));
    if (ch >= '0' && ch <= '9') return static_cast<int16_t>(0x30 + (ch - '0'));
    for (const auto& p : kPlain)
        if (static_cast<char16_t>(p.ch) == ch) return static_cast<int16_t>(p.vk);
    for (const auto& s : kShifted)
        if (static_cast<char16_t>(s.ch) == ch) return static_cast<int16_t>(0x100 | s.vk);
    return -1;
}

// Needs no keyboard layout, so it also covers characters that char_to_vk cannot type.
unsigned long char_to_keysym(char32_t ch) {
    // The control characters must be caught before the last line, which would turn a tab into
    // 0x01000009 instead of XK_Tab.
    if (ch == '\n' || ch == '\r') return XK_Return;
    if (ch == '\t') return XK_Tab;
    if (ch == '\b') return XK_BackSpace;
    if (ch == 0x1b) return XK_Escape;
    // In these Latin-1 ranges the keysym equals the character code, so U+00E9 stays 0xE9.
    if ((ch >= 0x20 && ch <= 0x7E) || (ch >= 0xA0 && ch <= 0xFF)) return ch;
    // X's form for other Unicode characters: U+20AC becomes 0x010020AC. The value is not checked
    // for being an assigned character.
    return 0x01000000UL | ch;
}

// Supports two directions; any other map_type gives 0, the same answer as a key without a mapping.
unsigned SyntheticInput::map_virtual_key(unsigned code, unsigned map_type) {
    if (map_type == MAPVK_VK_TO_VSC) return vk_to_scan(code);
    if (map_type == MAPVK_VSC_TO_VK) return scan_to_vk(code);
    return 0;
}

int16_t SyntheticInput::vk_key_scan(char16_t ch) { return char_to_vk(ch); }

}  // namespace vexmoro::platform
