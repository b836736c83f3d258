#include "gesture_event_handlers/pydirect_directx_actions.hpp"

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/platform.hpp"
#include "platform/process_end.hpp"

namespace vexmoro::pydirect_directx_actions {

namespace {

using namespace vexmoro::platform;

constexpr double kPause = 0.1;
constexpr uint16_t kNumLockPrefix = 0xE0;
constexpr int kVkNumLock = 0x90;
constexpr uint16_t kExtendedOffset = 1024;
// What the process's exit waits for actions still in flight.
constexpr std::chrono::milliseconds kExitWait{2000};

// Actions in flight. The stop waits for them; so does the process's exit (for a while), so that
// a key-up is not lost to a process ending under it.
struct InFlight {
    std::mutex mutex;
    std::condition_variable idle;
    int count = 0;
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        idle.wait(lock, [this] { return count == 0; });
    }
    bool wait_for(std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> lock(mutex);
        return idle.wait_for(lock, bound, [this] { return count == 0; });
    }
};

// Never destroyed, nor is the key table: an action still running while the process exits must find
// both intact.
InFlight& in_flight() {
    static InFlight* const flight = [] {
        platform::at_process_end(platform::EndStep::actions_in_flight, [] { wait_for_actions(kExitWait); });
        return new InFlight;
    }();
    return *flight;
}

bool is_arrow(const std::string& key) { return key == "up" || key == "left" || key == "down" || key == "right"; }

void pause() { sleeper().sleep(kPause); }

}  // namespace

// Where the pointer stands never stops a key: a person steering it with the head or a hand reaches
// the screen's corners often.
void send_key_event(const std::string& key, bool up) {
    const std::optional<ScanCode> code = scan_code(key);
    if (!code) {
        // Nothing goes down, so nothing can stay pressed; the name is reported so a wrong
        // configuration entry can be found.
        std::cerr << "Unknown key name '" << key << "': not in the scan-code key table, no key sent" << std::endl;
        return;
    }
    const bool arrow = is_arrow(key);
    const uint32_t flags = KEYEVENTF_SCANCODE | (up ? KEYEVENTF_KEYUP : 0u);
    const bool num_lock = arrow && input().get_key_state(kVkNumLock) != 0;
    if (num_lock && !up) input().send_one(InputRecord::key(0, kNumLockPrefix, flags));
    input().send_one(InputRecord::key(0, code->make, flags | (code->extended ? KEYEVENTF_EXTENDEDKEY : 0u)));
    if (num_lock && up) input().send_one(InputRecord::key(0, kNumLockPrefix, flags));
}

std::optional<ScanCode> scan_code(const std::string& key) {
    auto found = key_table().find(key);
    if (found == key_table().end()) return std::nullopt;
    const uint16_t value = found->second;
    // Values from 1024 up are the extended keys' codes plus 1024: the code's low seven bits are
    // the make code that follows the E0 prefix (insert: 1234 - 1024 = 0xD2, make code 0x52).
    if (value >= kExtendedOffset) return ScanCode{static_cast<uint16_t>((value - kExtendedOffset) & 0x7F), true};
    return ScanCode{value, is_arrow(key)};
}

const std::map<std::string, uint16_t>& key_table() {
    static const std::map<std::string, uint16_t>* const table = [] {
        auto* made = new std::map<std::string, uint16_t>;
        std::map<std::string, uint16_t>& t = *made;
        t = {
            {"escape", 1},    {"esc", 1},          {"f11", 87},       {"f12", 88},       {"printscreen", 183},
            {"prntscrn", 183}, {"prtsc", 183},     {"prtscr", 183},   {"scrolllock", 70}, {"pause", 197},
            {"`", 41},        {"-", 12},           {"=", 13},         {"backspace", 14}, {"insert", 1234},
            {"home", 1223},   {"pageup", 1225},    {"pagedown", 1233}, {"del", 1235},    {"delete", 1235},
            {"end", 1231},    {"numlock", 69},     {"divide", 1205},  {"multiply", 55},  {"subtract", 74},
            {"add", 78},      {"decimal", 83},     {"tab", 15},       {"[", 26},         {"]", 27},
            {"\\", 43},       {"capslock", 58},    {";", 39},         {"'", 40},         {"enter", 28},
            {"return", 28},   {"shift", 42},       {"shiftleft", 42}, {",", 51},         {".", 52},
            {"/", 53},        {"shiftright", 54},  {"ctrl", 29},      {"ctrlleft", 29},  {"win", 1243},
            {"winleft", 1243}, {"alt", 56},        {"altleft", 56},   {" ", 57},         {"space", 57},
            {"altright", 1208}, {"winright", 1244}, {"apps", 1245},   {"ctrlright", 1181},
        };
        for (int i = 1; i <= 10; ++i) t["f" + std::to_string(i)] = static_cast<uint16_t>(58 + i);
        for (int i = 1; i <= 9; ++i) t[std::to_string(i)] = static_cast<uint16_t>(1 + i);
        t["0"] = 11;
        const std::string rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
        const uint16_t starts[] = {16, 30, 44};
        for (int r = 0; r < 3; ++r)
            for (std::size_t i = 0; i < rows[r].size(); ++i)
                t[std::string(1, rows[r][i])] = static_cast<uint16_t>(starts[r] + i);
        // The arrows: the system's own scan codes for their virtual keys.
        const std::pair<const char*, unsigned> arrows[] = {{"up", 38}, {"left", 37}, {"down", 40}, {"right", 39}};
        for (const auto& [name, vk] : arrows)
            t[name] = static_cast<uint16_t>(input().map_virtual_key(vk, MAPVK_VK_TO_VSC));
        return made;
    }();
    return *table;
}

void Keyboard::_run_thread(std::function<void()> method) {
    InFlight& flight = in_flight();
    {
        std::lock_guard<std::mutex> lock(flight.mutex);
        ++flight.count;
    }
    std::thread([method = std::move(method), &flight] {
        try {
            method();
        } catch (const std::exception& e) {
            std::cerr << e.what() << std::endl;
        }
        std::lock_guard<std::mutex> lock(flight.mutex);
        if (--flight.count == 0) flight.idle.notify_all();
    }).detach();
}

void Keyboard::key_press(const std::string& key) {
    std::string name = key;
    if (name.size() > 1)
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    _run_thread([name] {
        send_key_event(name, false);
        send_key_event(name, true);
        pause();
    });
}

void Keyboard::key_down(const std::string& key) {
    _run_thread([key] {
        send_key_event(key, false);
        pause();
    });
}

void Keyboard::key_up(const std::string& key) {
    _run_thread([key] {
        send_key_event(key, true);
        pause();
    });
}

void Clicker::_click(const std::string& click) {
    const uint32_t flags = click == "left" ? (MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP)
                                           : (MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_RIGHTUP);
    input().send_one(InputRecord::mouse(0, 0, 0, flags));
    pause();
}

void Clicker::left_click() {
    Keyboard::_run_thread([] { _click(); });
}

void Clicker::right_click() {
    Keyboard::_run_thread([] { _click("right"); });
}

void wait_for_actions() { in_flight().wait(); }

bool wait_for_actions(std::chrono::milliseconds bound) { return in_flight().wait_for(bound); }

}  // namespace vexmoro::pydirect_directx_actions
