/*
 * Turns key names, text and single characters into keyboard input records in three ways. The
 * virtual-key functions look a name up through the active layout or a name table and wrap the key
 * in its modifiers. The scan-code functions hand the name to pydirect_directx_actions, and
 * DirectKeys sends a key code with its scan code, or a character as Unicode. The first two pause
 * after their work so that presses do not run together; DirectKeys does not.
 */
#include "gesture_event_handlers/key_layers.hpp"

#include <algorithm>
#include <cctype>

#include "common/errors.hpp"
#include "common/utf8.hpp"
#include "gesture_event_handlers/pydirect_directx_actions.hpp"
#include "platform/key_table.hpp"
#include "platform/platform.hpp"

namespace vexmoro::key_layers {

using namespace vexmoro::platform;

namespace {

// Taken once after a press, hotkey or text, but after each half of a scan-code press as well.
constexpr double kPause = 0.1;

std::string lowered(std::string name) {
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Python's len(): characters, not bytes. Invalid UTF-8 counts its bytes one by one.
std::size_t character_count(const std::string& text) {
    std::u32string chars;
    return decode_utf8_text(text, chars) ? chars.size() : text.size();
}

// "Enter" becomes "enter" to match the name table, while "A" stays "A", because the case of a
// single character decides whether shift is held.
std::string lower_long_name(const std::string& name) {
    return character_count(name) > 1 ? lowered(name) : name;
}

void pause() { sleeper().sleep(kPause); }

InputRecord key_record(unsigned vk, bool up) {
    return InputRecord::key(static_cast<uint16_t>(vk), 0, up ? KEYEVENTF_KEYUP : 0u);
}

// The records that type one character as itself: a surrogate pair beyond the basic plane.
void append_unicode(std::vector<InputRecord>& out, char32_t ch, bool up) {
    // The Unicode flag makes the scan field carry a UTF-16 unit, with the key code left at 0. For
    // U+1F600, v is 0xF600, which gives the units 0xD83D and 0xDE00.
    const uint32_t flags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0u);
    if (ch > 0xFFFF) {
        const char32_t v = ch - 0x10000;
        out.push_back(InputRecord::key(0, static_cast<uint16_t>(0xD800 + (v >> 10)), flags));
        out.push_back(InputRecord::key(0, static_cast<uint16_t>(0xDC00 + (v & 0x3FF)), flags));
    } else {
        out.push_back(InputRecord::key(0, static_cast<uint16_t>(ch), flags));
    }
}

void send_records(const std::vector<InputRecord>& records) {
    // An unknown key leaves the list empty, and then nothing is sent.
    if (!records.empty()) input().send_input(records);
}

// ---- Virtual-key layer ---------------------------------------------------------------------------

const std::string kShiftCharacters = "\"~!@#$%^&*()_+{}|:<>?";

// Capitals and the listed symbols ask for shift whatever the layout reports; virtual_key combines
// this with the layout's own answer.
bool needs_shift(const std::string& name) {
    if (name.size() != 1) return false;
    const char c = name[0];
    return (c >= 'A' && c <= 'Z') || kShiftCharacters.find(c) != std::string::npos;
}

// Key-down or key-up of one entry, wrapped in the modifiers it needs.
void append_virtual_key(std::vector<InputRecord>& out, const VirtualKey& key, bool up) {
    // Pressed in this order and released in reverse. The modifiers are wrapped around the key-down
    // and the key-up separately, so pressing "A" takes six records: shift down, key down, shift
    // up, then shift down, key up, shift up.
    const std::pair<bool, unsigned> modifiers[] = {{key.alt, VK_MENU}, {key.ctrl, VK_CONTROL}, {key.shift, VK_SHIFT}};
    for (const auto& [needed, vk] : modifiers)
        if (needed) out.push_back(key_record(vk, false));
    out.push_back(key_record(key.vk, up));
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
        if (it->first) out.push_back(key_record(it->second, true));
}

void virtual_key_event(const std::string& name, bool up) {
    std::vector<InputRecord> records;
    if (const auto key = virtual_key(name)) append_virtual_key(records, *key, up);
    send_records(records);
}

}  // namespace

// Built once and searched from the front. Several names may share one code, such as "esc" and
// "escape".
const std::vector<std::pair<std::string, unsigned>>& virtual_key_names() {
    static const std::vector<std::pair<std::string, unsigned>> table = [] {
        std::vector<std::pair<std::string, unsigned>> t = {
            {"backspace", 0x08}, {"\b", 0x08}, {"tab", 0x09}, {"\t", 0x09}, {"clear", 0x0C}, {"enter", 0x0D},
            {"return", 0x0D}, {"\n", 0x0D}, {"shift", 0x10}, {"ctrl", 0x11}, {"alt", 0x12}, {"pause", 0x13},
            {"capslock", 0x14}, {"kana", 0x15}, {"hanguel", 0x15}, {"hangul", 0x15}, {"junja", 0x17},
            {"final", 0x18}, {"hanja", 0x19}, {"kanji", 0x19}, {"esc", 0x1B}, {"escape", 0x1B},
            {"convert", 0x1C}, {"nonconvert", 0x1D}, {"accept", 0x1E}, {"modechange", 0x1F}, {" ", 0x20},
            {"space", 0x20}, {"pgup", 0x21}, {"pageup", 0x21}, {"pgdn", 0x22}, {"pagedown", 0x22}, {"end", 0x23},
            {"home", 0x24}, {"left", 0x25}, {"up", 0x26}, {"right", 0x27}, {"down", 0x28}, {"select", 0x29},
            {"print", 0x2A}, {"execute", 0x2B}, {"prtsc", 0x2C}, {"prtscr", 0x2C}, {"prntscrn", 0x2C},
            {"printscreen", 0x2C}, {"insert", 0x2D}, {"del", 0x2E}, {"delete", 0x2E}, {"help", 0x2F},
            {"win", 0x5B}, {"winleft", 0x5B}, {"winright", 0x5C}, {"apps", 0x5D}, {"sleep", 0x5F},
            {"multiply", 0x6A}, {"add", 0x6B}, {"separator", 0x6C}, {"subtract", 0x6D}, {"decimal", 0x6E},
            {"divide", 0x6F}, {"numlock", 0x90}, {"scrolllock", 0x91}, {"shiftleft", 0xA0},
            {"shiftright", 0xA1}, {"ctrlleft", 0xA2}, {"ctrlright", 0xA3}, {"altleft", 0xA4}, {"altright", 0xA5},
            {"browserback", 0xA6}, {"browserforward", 0xA7}, {"browserrefresh", 0xA8}, {"browserstop", 0xA9},
            {"browsersearch", 0xAA}, {"browserfavorites", 0xAB}, {"browserhome", 0xAC}, {"volumemute", 0xAD},
            {"volumedown", 0xAE}, {"volumeup", 0xAF}, {"nexttrack", 0xB0}, {"prevtrack", 0xB1}, {"stop", 0xB2},
            {"playpause", 0xB3}, {"launchmail", 0xB4}, {"launchmediaselect", 0xB5}, {"launchapp1", 0xB6},
            {"launchapp2", 0xB7}, {"super", 0x5B},
        };
        // Gives num0 to num9 the codes 0x60 to 0x69, and f1 to f24 the codes 0x70 to 0x87.
        for (unsigned i = 0; i <= 9; ++i) t.emplace_back("num" + std::to_string(i), 0x60 + i);
        for (unsigned i = 1; i <= 24; ++i) t.emplace_back("f" + std::to_string(i), 0x6F + i);
        return t;
    }();
    return table;
}

std::optional<VirtualKey> virtual_key(const std::string& name) {
    std::u32string chars;
    // Only single characters from 32 to 127 ask the layout. Tab, newline and backspace lie below
    // 32 and so reach the name table.
    if (decode_utf8_text(name, chars) && chars.size() == 1 && chars[0] >= 32 && chars[0] <= 127) {
        // Printable characters: the key and the modifiers that the active layout gives.
        const int16_t scan = input().vk_key_scan(static_cast<char16_t>(chars[0]));
        // The layout has no key for this character. type_text then falls back to Unicode, while
        // press sends nothing.
        if (scan == -1) return std::nullopt;
        // The low byte is the key and the high byte the modifiers: 1 shift, 2 ctrl, 4 alt. A
        // result of 0x0131 means key 0x31 with shift. The unsigned cast keeps a sign bit from
        // spreading in the shift.
        const unsigned mods = static_cast<uint16_t>(scan) >> 8;
        return VirtualKey{static_cast<unsigned>(scan & 0xFF), (mods & 1) || needs_shift(name), (mods & 2) != 0,
                          (mods & 4) != 0};
    }
    for (const auto& [entry, vk] : virtual_key_names())
        if (entry == name) return VirtualKey{vk};
    return std::nullopt;
}

// Sends key-down and key-up in one batch. An unknown name sends nothing but still pauses.
void press(const std::string& name) {
    const std::string key = lower_long_name(name);
    std::vector<InputRecord> records;
    if (const auto entry = virtual_key(key)) {
        append_virtual_key(records, *entry, false);
        append_virtual_key(records, *entry, true);
    }
    send_records(records);
    pause();
}

void hotkey(const std::vector<std::string>& names) {
    std::vector<std::string> keys;
    for (const auto& name : names) keys.push_back(lower_long_name(name));
    // All keys go down in the given order and come up in reverse, so ctrl and c give ctrl down, c
    // down, c up, ctrl up. The modifier is thus held for the whole stroke. Names that are not
    // known are skipped.
    for (const auto& key : keys) virtual_key_event(key, false);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) virtual_key_event(*it, true);
    pause();
}

void type_text(const std::string& text) {
    std::u32string chars;
    // Decoded in full first, so invalid text throws before any character is typed.
    if (!decode_utf8_text(text, chars)) throw ValueError("text to type is not valid UTF-8");
    std::vector<InputRecord> records;
    for (char32_t ch : chars) {
            std::string one;
        append_utf8(one, ch);
        records.clear();
        // Goes through the same lookup as press, so a newline is typed as the enter key.
        if (const auto entry = virtual_key(one)) {
            append_virtual_key(records, *entry, false);
            append_virtual_key(records, *entry, true);
        } else {
            // Dictated text may hold any character; one that no key types goes as the character.
            append_unicode(records, ch, false);
            append_unicode(records, ch, true);
        }
        send_records(records);
        }
    pause();
}

// ---- Scan-code layer -----------------------------------------------------------------------------

void scan_key_down(const std::string& name) {
    pydirect_directx_actions::send_key_event(name, false);
    pause();
}

void scan_key_up(const std::string& name) {
    pydirect_directx_actions::send_key_event(name, true);
    pause();
}

// Lower-cases long names itself, which scan_key_down and scan_key_up do not. With their two pauses
// and its own, one press waits three times.
void scan_press(const std::string& name) {
    const std::string key = lower_long_name(name);
    scan_key_down(key);
    scan_key_up(key);
    pause();
}

// ---- Direct layer --------------------------------------------------------------------------------

DirectKey direct_key_of(const std::string& text) {
    std::u32string chars;
    if (!decode_utf8_text(text, chars) || chars.size() != 1) throw ValueError(text);
    return DirectKey{0, chars[0]};
}

void DirectKeys::send(const DirectKey& key, bool up) {
    const uint32_t up_flag = up ? KEYEVENTF_KEYUP : 0u;
    std::vector<InputRecord> records;
    // A known key code is sent with the scan code the system maps it to, so the record carries
    // both.
    if (key.vk) {
        records.push_back(InputRecord::key(static_cast<uint16_t>(key.vk),
                                           static_cast<uint16_t>(input().map_virtual_key(key.vk, MAPVK_VK_TO_VSC)),
                                           up_flag));
    } else {
        // The layout query takes one 16-bit unit, so characters beyond that range skip it and go
        // as Unicode.
        const int16_t scan = key.character <= 0xFFFF ? input().vk_key_scan(static_cast<char16_t>(key.character)) : -1;
        // Only characters that need no modifier go as a key, since this layer presses no modifiers
        // itself. A capital that the layout types with shift is therefore sent as Unicode.
        if (scan != -1 && (static_cast<uint16_t>(scan) >> 8) == 0) {
            const unsigned vk = static_cast<unsigned>(scan & 0xFF);
            records.push_back(InputRecord::key(static_cast<uint16_t>(vk),
                                               static_cast<uint16_t>(input().map_virtual_key(vk, MAPVK_VK_TO_VSC)),
                                               up_flag));
        } else {
            append_unicode(records, key.character, up);
        }
    }
    send_records(records);
}

// The halves are separate so that a caller can hold a key; each key_down needs its own key_up.
void DirectKeys::key_down(const DirectKey& key) { send(key, false); }
void DirectKeys::key_up(const DirectKey& key) { send(key, true); }

void DirectKeys::press(const DirectKey& key) {
    key_down(key);
    key_up(key);
}

}  // namespace vexmoro::key_layers
