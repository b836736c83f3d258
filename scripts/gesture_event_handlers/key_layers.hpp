#pragma once
// The three ways the keyboard handler sends keys, each a set of synthetic key records through the
// platform layer. None refuses a key because of where the pointer stands: a pointer steered by the
// head or a hand reaches the screen's corners often.
//   virtual-key layer: key names and printable characters by virtual key, shift added where the
//     character needs it; 0.1 s pause after each call.
//   scan-code layer: key names by set-1 scan code; 0.1 s pause after every key event.
//   direct layer: special keys by virtual key and single characters (as a Unicode character when no
//     unmodified key types it); no pause.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexmoro::key_layers {

// ---- Virtual-key layer -------------------------------------------------------------------------

// What one name or character of the virtual-key table sends: a virtual key and the modifiers the
// active layout needs for it.
struct VirtualKey {
    unsigned vk = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The named part of the table (117 names and the characters backspace, tab, line break, space),
// in table order. The printable characters 32 to 127 come from the layout on top of these.
const std::vector<std::pair<std::string, unsigned>>& virtual_key_names();
// The table's entry for a name or character, with the shift that an upper-case letter or one of
// the shifted symbols needs; none when the table lacks it or the layout has no key for it.
std::optional<VirtualKey> virtual_key(const std::string& name);

// Key-down then key-up of one name; names longer than one character are lowered. Pause 0.1 s.
void press(const std::string& name);
// Every key down in order, then up in reverse order; names longer than one character are lowered.
// Pause 0.1 s.
void hotkey(const std::vector<std::string>& names);
// Types UTF-8 text character by character. A line break types Enter and a tab Tab. A character
// that no key of the table types is sent as that Unicode character. Pause 0.1 s at the end.
void type_text(const std::string& text);

// ---- Scan-code layer ---------------------------------------------------------------------------

// Names are looked up exactly; unknown names send nothing. Each key event is followed by 0.1 s.
void scan_key_down(const std::string& name);
void scan_key_up(const std::string& name);
// Names longer than one character are lowered; key-down, key-up, then a further 0.1 s.
void scan_press(const std::string& name);

// ---- Direct layer ------------------------------------------------------------------------------

// A key of the direct layer: a special key (a virtual key) or one character.
struct DirectKey {
    unsigned vk = 0;          // a special key when non-zero
    char32_t character = 0;   // otherwise this character
    bool operator==(const DirectKey&) const = default;
};

// A text of exactly one character as a direct key; ValueError whose text is the given text
// otherwise (the empty text, two or more characters, or invalid UTF-8).
DirectKey direct_key_of(const std::string& text);

class DirectKeys {
public:
    void key_down(const DirectKey& key);
    void key_up(const DirectKey& key);
    // Key-down then key-up.
    void press(const DirectKey& key);

private:
    void send(const DirectKey& key, bool up);
};

}  // namespace vexmoro::key_layers
