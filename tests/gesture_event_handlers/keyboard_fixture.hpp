/*
 * Lets a test compare what was sent with a plain list of strings. The back end's journal gives the
 * order and its separate list of inputs gives the details; keys() walks both together and
 * describe_key words each key event. key_events() drops the pauses from that result. Reading does
 * not empty the record, so a test with several steps calls clear() between them.
 */
#pragma once
// Shared set-up of the keyboard handler tests: a private data folder, the recording platform back
// end with the pointer inside the screen, and the recorded key events and pauses as short readable
// lines ("ctrl down", "scan 0x48 ext up", "char é down",
// "sleep 0.1").
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/utf8.hpp"
#include "platform/platform.hpp"
#include "platform/recording_backend.hpp"
#include "support/data_root.hpp"

namespace vexmoro::testing {

// A code without a name comes out in hex, so 0x7C gives "vk 0x7c". Shift 0x10 and left shift 0xA0
// have different names, which lets a test tell which one was sent.
inline std::string virtual_key_name(unsigned vk) {
    static const std::map<unsigned, std::string> names = {
        {0x08, "backspace"}, {0x09, "tab"},     {0x0D, "enter"},  {0x10, "shift"},     {0x11, "ctrl"},
        {0x12, "alt"},       {0x14, "capslock"}, {0x1B, "esc"},   {0x20, "space"},     {0x21, "pgup"},
        {0x22, "pgdn"},      {0x25, "left"},    {0x26, "up"},     {0x27, "right"},     {0x28, "down"},
        {0x2E, "delete"},    {0x5B, "win"},     {0xA0, "lshift"}, {0xAF, "volumeup"},  {0xAE, "volumedown"},
        {0xBA, ";"},         {0xBB, "="},       {0xBC, ","},      {0xBD, "-"},         {0xBE, "."},
        {0xBF, "/"},         {0xDE, "'"},
    };
    if (auto it = names.find(vk); it != names.end()) return it->second;
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, static_cast<char>(std::tolower(static_cast<int>(vk))));
    char buf[16];
    std::snprintf(buf, sizeof buf, "vk 0x%x", vk);
    return buf;
}

inline std::string describe_key(const platform::KeyboardInput& ki) {
    const std::string dir = (ki.dwFlags & platform::KEYEVENTF_KEYUP) ? " up" : " down";
    char buf[48];
    if (ki.dwFlags & platform::KEYEVENTF_UNICODE) {
        std::string ch;
        append_utf8(ch, ki.wScan);
        // wScan holds one UTF-16 unit. A character above U+FFFF takes two events, and neither half
        // is text by itself, so both print as "surrogate".
        std::snprintf(buf, sizeof buf, "char %s", (ki.wScan >= 0xD800 && ki.wScan <= 0xDFFF) ? "surrogate" : ch.c_str());
        return buf + dir;
    }
    if (ki.dwFlags & platform::KEYEVENTF_SCANCODE) {
        std::snprintf(buf, sizeof buf, "scan 0x%x%s", ki.wScan, (ki.dwFlags & platform::KEYEVENTF_EXTENDEDKEY) ? " ext" : "");
        return buf + dir;
    }
    return virtual_key_name(ki.wVk) + dir;
}

class KeyboardTest : public ::testing::Test {
protected:
    KeyboardTest() : services(platform::make_recording_services(rec)) {
        rec->cursor = {500, 500};
    }

    // Key events and pauses in the order they happened.
    std::vector<std::string> keys() const {
        // Keys can also be sent from a worker thread, so the lock covers the whole walk over
        // journal and inputs.
        std::lock_guard<std::recursive_mutex> lock(rec->mutex);
        std::vector<std::string> out;
        std::size_t input = 0;
        for (const auto& line : rec->journal) {
            if (line.rfind("send_input", 0) == 0) {
                // The n-th "send_input" line belongs to the n-th input. The index must advance for
                // inputs that are not keys too, or later lines would get the wrong event.
                const auto& r = rec->inputs.at(input++);
                if (r.type == platform::INPUT_KEYBOARD) out.push_back(describe_key(r.ki));
            } else if (line.rfind("sleep", 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }
    // Key events only.
    std::vector<std::string> key_events() const {
        std::vector<std::string> out;
        for (const auto& k : keys())
            if (k.rfind("sleep", 0) != 0) out.push_back(k);
        return out;
    }
    void clear() { rec->clear(); }

    ScopedDataRoot root;
    // Must stay above services, whose initializer in the constructor uses it.
    std::shared_ptr<platform::RecordingBackend> rec = std::make_shared<platform::RecordingBackend>();
    platform::ScopedServices services;
};

}  // namespace vexmoro::testing
