#pragma once
// Reads what the built program did with its virtual input devices, as the stand-in for /dev/uinput
// (tests/platform/fake_uinput_preload.cpp, loaded with LD_PRELOAD) logged it.
#include <linux/input-event-codes.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vexmoro::testing {

// The environment that makes the built program use the stand-in, logging to `log`.
inline std::vector<std::pair<std::string, std::string>> fake_uinput_environment(const std::string& log) {
    return {{"LD_PRELOAD", VEXMORO_FAKE_UINPUT}, {"VEXMORO_FAKE_UINPUT_LOG", log}};
}

struct LoggedDevice {
    std::string name;
    bool created = false;
    bool destroyed = false;
    std::map<unsigned, int> keys;  // current value of each key written
    std::map<unsigned, int> axes;  // current value of each axis outside the multi-touch slots
    std::map<int, int> contacts;   // multi-touch slot -> tracking id (-1: lifted)
    std::vector<std::string> held_at_destroy;  // what was not at rest when it was destroyed

    // Keys and buttons up, contacts lifted, and (for a game pad) sticks, triggers and hat centred.
    std::vector<std::string> not_at_rest() const {
        std::vector<std::string> held;
        for (const auto& [code, value] : keys)
            if (value != 0) held.push_back("key " + std::to_string(code));
        for (const auto& [slot, id] : contacts)
            if (id != -1) held.push_back("contact in slot " + std::to_string(slot));
        const bool pad = name.find("pad") != std::string::npos;
        for (const auto& [code, value] : axes) {
            const bool at_rest = (pad || code == ABS_PRESSURE) ? value == 0 : true;
            if (!at_rest) held.push_back("axis " + std::to_string(code) + " at " + std::to_string(value));
        }
        return held;
    }
};

// The devices in the order they were opened (the probe's open and close included, never created).
inline std::vector<LoggedDevice> read_uinput_log(const std::string& path) {
    std::vector<LoggedDevice> devices;
    std::map<int, std::size_t> by_fd;
    std::map<std::size_t, int> slot;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string what;
        int fd = -1;
        fields >> what >> fd;
        if (what == "open") {
            by_fd[fd] = devices.size();
            devices.emplace_back();
            continue;
        }
        auto found = by_fd.find(fd);
        if (found == by_fd.end()) continue;
        LoggedDevice& d = devices[found->second];
        if (what == "setup") {
            std::getline(fields >> std::ws, d.name);
        } else if (what == "create") {
            d.created = true;
        } else if (what == "destroy") {
            d.destroyed = true;
            d.held_at_destroy = d.not_at_rest();
        } else if (what == "close") {
            by_fd.erase(found);
        } else if (what == "event") {
            unsigned type = 0, code = 0;
            int value = 0;
            fields >> type >> code >> value;
            if (type == EV_KEY) {
                d.keys[code] = value;
            } else if (type == EV_ABS && code == ABS_MT_SLOT) {
                slot[found->second] = value;
            } else if (type == EV_ABS && code == ABS_MT_TRACKING_ID) {
                d.contacts[slot[found->second]] = value;
            } else if (type == EV_ABS && (code < ABS_MT_SLOT || code > ABS_MT_TOOL_Y)) {
                d.axes[code] = value;
            }
        }
    }
    return devices;
}

}  // namespace vexmoro::testing
