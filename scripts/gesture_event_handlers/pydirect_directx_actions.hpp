#pragma once
// Scan-code keys and mouse clicks for the body-game handlers. Every action returns at once: a
// short-lived thread sends the input through the platform layer and then pauses 0.1 s.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vexmoro::pydirect_directx_actions {

// Key name -> scan-code value ("q" -> 16; extended keys as their code plus 1024).
const std::map<std::string, uint16_t>& key_table();

// What goes out for a key name: a set-1 make code, after an E0 prefix when extended.
struct ScanCode {
    uint16_t make = 0;
    bool extended = false;
    bool operator==(const ScanCode&) const = default;
};
// The make code of a key name; none when the table lacks the name.
std::optional<ScanCode> scan_code(const std::string& key);

// One scan-code key event of a table name, on the calling thread, wherever the pointer stands; the
// four arrows go as extended keys, with an E0 event around them while Num Lock is on. Unknown names
// send nothing.
void send_key_event(const std::string& key, bool up);

class Keyboard {
public:
    // Press and release; a name longer than one character is lowered first ("Enter").
    void key_press(const std::string& key);
    void key_down(const std::string& key);
    void key_up(const std::string& key);

    // Starts `method` on a new thread and returns.
    static void _run_thread(std::function<void()> method);
};

class Clicker {
public:
    void left_click();
    void right_click();
    // "left" clicks the left button, anything else the right one.
    static void _click(const std::string& click = "left");
};

// Blocks until no key or click action is in flight.
void wait_for_actions();
// The same for at most `bound` (the stop and the process's exit wait so); false when some action
// was still in flight then.
bool wait_for_actions(std::chrono::milliseconds bound);

}  // namespace vexmoro::pydirect_directx_actions
