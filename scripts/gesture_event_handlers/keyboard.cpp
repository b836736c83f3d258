/*
 * Turns handler events and dictated phrases into synthetic key input. The fixed actions and
 * combinations send their keys on the calling thread, while key_press, key_down and key_up queue
 * scan-code events on one worker, which keeps their order and spares the caller the pauses.
 * Dictated text arrives at type_write, where the state of the correction mode object decides how a
 * phrase is rewritten before it is typed. keyboard_actions maps the function names used by events
 * to the methods.
 */
#include "gesture_event_handlers/keyboard.hpp"

#include <unistd.h>

#include <chrono>
#include <iostream>

#include "common/errors.hpp"
#include "common/help_file.hpp"
#include "common/paths.hpp"
#include "gesture_event_handlers/number_words.hpp"
#include "platform/key_table.hpp"
#include "platform/platform.hpp"

namespace vexmoro {

namespace vk = key_layers;

namespace {

const char* const kSettingsFolder = "TARNEL-Settings";
const char* const kSettingsProgram = "TARNEL-Settings";

// These names serve the direct layer and differ from the virtual-key layer's: "page_up" and
// "windows" here, "pageup" and "win" there. Function keys are consecutive, so i = 12 gives VK_F1 +
// 11, which is VK_F12.
std::map<std::string, Keyboard::DirectKey> make_special_keys() {
    using namespace platform;
    std::map<std::string, Keyboard::DirectKey> keys = {
        {"esc", {VK_ESCAPE}},    {"ctrl", {VK_CONTROL}},     {"shift", {VK_LSHIFT}},  {"alt", {VK_MENU}},
        {"windows", {VK_LWIN}},  {"enter", {VK_RETURN}},     {"print_screen", {VK_SNAPSHOT}},
        {"insert", {VK_INSERT}}, {"delete", {VK_DELETE}},    {"home", {VK_HOME}},     {"end", {VK_END}},
        {"page_up", {VK_PRIOR}}, {"page_down", {VK_NEXT}},
    };
    for (unsigned i = 1; i <= 12; ++i) keys["f" + std::to_string(i)] = {VK_F1 + i - 1};
    return keys;
}

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. "é" is the
// bytes C3 A9: only C3 is counted, which gives 1.
std::size_t character_count(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// The search goes on after the inserted text, so a replacement is not searched again. `what` must
// not be empty, or the loop would not end.
void replace_all(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

std::string settings_program_folder() {
    return join_path(join_path(join_path(application_root(), "scripts"), "gesture_event_handlers"), kSettingsFolder);
}

Keyboard::Keyboard()
    : correction_mode(std::make_unique<CorrectionMode>()), special_keys(make_special_keys()), worker_("Keyboard") {}

// worker_ is the last member declared, so it is destroyed first, while the other members still
// exist.
Keyboard::~Keyboard() = default;

// ---- Fixed actions ---------------------------------------------------------------------------------

void Keyboard::up_arrow_press() { vk::scan_press("up"); }
void Keyboard::down_arrow_press() { vk::scan_press("down"); }
void Keyboard::right_arrow_press() { vk::scan_press("right"); }
void Keyboard::left_arrow_press() { vk::scan_press("left"); }
void Keyboard::cut() { vk::hotkey({"ctrl", "x"}); }
void Keyboard::copy() { vk::hotkey({"ctrl", "c"}); }

// A two-step shortcut: Ctrl and K are released before Shift and the digit go down. Digit "2" sends
// Ctrl+K, then Shift+2.
void Keyboard::vs_hotkey(const std::string& digit) {
    vk::hotkey({"ctrl", "k"});
    vk::hotkey({"shift", digit});
}

void Keyboard::vs_open_all_windows() { vs_hotkey("1"); }
void Keyboard::vs_maximize() { vs_hotkey("2"); }
void Keyboard::vs_minimize() { vs_hotkey("3"); }
void Keyboard::vs_zoom_in() { vs_hotkey("4"); }
void Keyboard::vs_zoom_out() { vs_hotkey("5"); }
void Keyboard::vs_reset_zoom() { vs_hotkey("6"); }
void Keyboard::vs_insert_to_editor() { vs_hotkey("7"); }
void Keyboard::vs_copy_to_clipboard() { vs_hotkey("8"); }
void Keyboard::switch_tab() { vk::hotkey({"ctrl", "shift", "tab"}); }

void Keyboard::help() {
    open_help_file([](const std::string& path) { platform::shell().open(path); });
}

void Keyboard::settings() {
    const std::string folder = settings_program_folder();
    const std::string program = join_path(folder, kSettingsProgram);
    if (::access(program.c_str(), X_OK) != 0) {
        std::cerr << "The settings program is not installed (" << program << " not found)" << std::endl;
        return;
    }
    platform::shell().start({program}, folder);
}

// Another program may hold the clipboard, so opening is retried every 10 ms for up to 500 ms,
// about 50 tries, before the RuntimeError. The deadline is tested only after a failed open, so
// there is at least one try. Empty text leaves the clipboard emptied.
void Keyboard::clipboard_put(const std::string& text) {
    platform::Clipboard& clipboard = platform::clipboard();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!clipboard.open()) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw RuntimeError("Error calling OpenClipboard (" + clipboard.last_error_message() + ")");
        platform::sleeper().sleep(0.01);
    }
    clipboard.empty();
    if (!text.empty()) clipboard.set_text(text);
    clipboard.close();
}

void Keyboard::hashtag() {
    if (!correction_mode->get_is_correction_running()) return;
    // Must be read before clipboard_put empties the clipboard. The hotkey's closing 0.1 s pause
    // lies between the paste and the restore.
    const std::string before = platform::clipboard().get_text();
    clipboard_put("#");
    vk::hotkey({"ctrl", "v"});
    // The user's clipboard is theirs: what it held goes back once "#" is pasted.
    clipboard_put(before);
}

void Keyboard::windows_key() { vk::press("win"); }
void Keyboard::windows_run() { vk::hotkey({"win", "r"}); }

void Keyboard::macros() {
    windows_run();
    vk::type_text("cmd\n");
}

void Keyboard::right_arrow() { vk::press("right"); }
void Keyboard::left_arrow() { vk::press("left"); }
void Keyboard::up_arrow() { vk::press("up"); }
void Keyboard::down_arrow() { vk::press("down"); }
void Keyboard::escape() { vk::press("esc"); }
void Keyboard::enter() { vk::press("enter"); }
void Keyboard::space() { vk::press("space"); }
void Keyboard::page_up() { vk::press("pageup"); }
void Keyboard::page_down() { vk::press("pagedown"); }
void Keyboard::volume_up() { vk::press("volumeup"); }
void Keyboard::volume_down() { vk::press("volumedown"); }
// Goes through the direct layer, so unlike its neighbours it does not pause. at() finds its key
// because special_keys is const and make_special_keys puts "delete" in it.
void Keyboard::delete_press() { kb.press(special_keys.at("delete")); }
void Keyboard::backspace() { vk::press("backspace"); }
void Keyboard::capital_letters() { vk::press("capslock"); }

// ---- Combinations ----------------------------------------------------------------------------------

void Keyboard::hotkey_combination(const std::vector<Value>& keys) {
    // All names are collected before the first key is sent, so a value that is not text raises the
    // TypeError with no key held down.
    std::vector<std::string> names;
    for (const auto& key : keys) {
        if (!key.is_text()) throw TypeError(std::string("a key name must be text, not ") + key.type_name());
        names.push_back(key.as_text());
    }
    vk::hotkey(names);
}

Keyboard::DirectKey Keyboard::resolve(const std::string& text) const {
    // Special names have two or more characters, so a single character skips the lookup. "f5"
    // counts 2 and is found as VK_F1 + 4; "f13" and the empty text are not in the map and end in
    // direct_key_of's ValueError.
    if (character_count(text) != 1) {
        if (auto found = special_keys.find(text); found != special_keys.end()) return found->second;
    }
    return vk::direct_key_of(text);
}

void Keyboard::press_release_keys(const std::vector<std::string>& keys, bool press) {
    // Each key is resolved just before it is sent, so a bad text can turn up when others are
    // already down. With {"ctrl", "foo"} Ctrl goes down, "foo" fails, Ctrl goes up and the error
    // passes on.
    std::vector<DirectKey> pressed;
    for (const auto& text : keys) {
        DirectKey key;
        try {
            key = resolve(text);
        } catch (const ValueError&) {
            // A combination never leaves keys held down behind it.
            if (press)
                for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) kb.key_up(*it);
            throw;
        }
        if (press) {
            kb.key_down(key);
            pressed.push_back(key);
        } else {
            kb.key_up(key);
        }
    }
}

void Keyboard::key_combination(const std::vector<std::string>& keys) {
    // A text that resolves to no key throws in this first pass, so the release pass starts only
    // when the whole list has resolved. {"ctrl", "c"} gives ctrl down, c down, ctrl up, c up.
    press_release_keys(keys, true);
    press_release_keys(keys, false);
}

// ---- Scan-code keys on the worker --------------------------------------------------------------------

void Keyboard::_run_thread(std::function<void()> method) { worker_.post(std::move(method)); }
void Keyboard::wait_for_keys() { worker_.wait_idle(); }

void Keyboard::key_press(const std::string& key) {
    // The lambda copies the name, since it runs on the worker, possibly after this call has
    // returned and the caller's string is gone.
    _run_thread([key] { vk::scan_press(key); });
}

void Keyboard::key_down(const std::string& key) {
    _run_thread([key] { vk::scan_key_down(key); });
}

void Keyboard::key_up(const std::string& key) {
    _run_thread([key] { vk::scan_key_up(key); });
}

// ---- Direct layer ----------------------------------------------------------------------------------

void Keyboard::press(const DirectKey& key) { kb.press(key); }
// Does not consult special_keys: a name such as "enter" is more than one character and raises a
// ValueError.
void Keyboard::press(const std::string& text) { kb.press(vk::direct_key_of(text)); }

// ---- Dictation -------------------------------------------------------------------------------------

void Keyboard::type_write(const std::string& phrase) {
    if (phrase.empty()) return;
    if (correction_mode->get_is_correction_running()) {
        // Number words are converted first, so the correction step receives the converted text. No
        // line break is added on this path.
        std::string text = NumberWordConverter().convert(phrase);
        text = correction_mode->transform_current_phrase(text);
        vk::type_text(text);
        return;
    }
    std::string text = phrase;
    // Outside correction mode these words are cut out, and a phrase that contains "speaker
    // identify" is dropped whole. "correction mode hello" becomes " hello", typed with an Enter
    // after it.
    replace_all(text, "correction mode", "");
    if (text.find("speaker identify") != std::string::npos) return;
    vk::type_text(text + "\n");
}

// ---- Action table ----------------------------------------------------------------------------------

ActionTable keyboard_actions(const std::shared_ptr<Keyboard>& keyboard) {
    using K = Keyboard;
    // The array holds pointers to methods without parameters, so the two combination actions,
    // which take a key list, are added separately below.
    const std::pair<const char*, void (K::*)()> fixed[] = {
        {"up_arrow_press", &K::up_arrow_press},
        {"down_arrow_press", &K::down_arrow_press},
        {"right_arrow_press", &K::right_arrow_press},
        {"left_arrow_press", &K::left_arrow_press},
        {"cut", &K::cut},
        {"copy", &K::copy},
        {"vs_open_all_windows", &K::vs_open_all_windows},
        {"vs_maximize", &K::vs_maximize},
        {"vs_minimize", &K::vs_minimize},
        {"vs_zoom_in", &K::vs_zoom_in},
        {"vs_zoom_out", &K::vs_zoom_out},
        {"vs_reset_zoom", &K::vs_reset_zoom},
        {"vs_insert_to_editor", &K::vs_insert_to_editor},
        {"vs_copy_to_clipboard", &K::vs_copy_to_clipboard},
        {"switch", &K::switch_tab},
        {"help", &K::help},
        {"settings", &K::settings},
        {"hashtag", &K::hashtag},
        {"windows_key", &K::windows_key},
        {"windows_run", &K::windows_run},
        {"macros", &K::macros},
        {"right_arrow", &K::right_arrow},
        {"left_arrow", &K::left_arrow},
        {"up_arrow", &K::up_arrow},
        {"down_arrow", &K::down_arrow},
        {"escape", &K::escape},
        {"enter", &K::enter},
        {"space", &K::space},
        {"page_up", &K::page_up},
        {"page_down", &K::page_down},
        {"volume_up", &K::volume_up},
        {"volume_down", &K::volume_down},
        {"delete", &K::delete_press},
        {"delete_press", &K::delete_press},  // the name custom gestures are bound with
        {"backspace", &K::backspace},
        {"capital_letters", &K::capital_letters},
    };
    ActionTable table;
    for (const auto& [name, method] : fixed) table.emplace_back(name, bind_action(keyboard, name, method));
    table.emplace_back("hotkey_combination", bind_variadic(keyboard, "hotkey_combination", &K::hotkey_combination));
    table.emplace_back("key_combination", bind_action(keyboard, "key_combination", &K::key_combination));
    return table;
}

}  // namespace vexmoro
