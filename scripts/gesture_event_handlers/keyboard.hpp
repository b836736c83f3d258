#pragma once
// The keyboard handler: single keys, hotkeys and key combinations, typed text, the help file and
// the settings program, for events (handler name "Keyboard"), for the in-air keyboard, and as the
// writer that types dictated phrases while voice typing is on.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ordered_worker.hpp"
#include "common/value.hpp"
#include "gesture_event_handlers/correction_mode.hpp"
#include "gesture_event_handlers/handler_action_tables.hpp"
#include "gesture_event_handlers/key_layers.hpp"
#include "speech_module/ask_qelo.hpp"

namespace vexmoro {

class Keyboard : public PhraseWriter {
public:
    using DirectKey = key_layers::DirectKey;

    // Fails when the correction table cannot be read.
    Keyboard();
    // Sends the scan-code key events still queued first.
    ~Keyboard() override;

    // ---- Fixed actions (no arguments) ----
    void up_arrow_press();
    void down_arrow_press();
    void right_arrow_press();
    void left_arrow_press();
    void cut();
    void copy();
    void vs_open_all_windows();
    void vs_maximize();
    void vs_minimize();
    void vs_zoom_in();
    void vs_zoom_out();
    void vs_reset_zoom();
    void vs_insert_to_editor();
    void vs_copy_to_clipboard();
    void switch_tab();  // handler function "switch"
    // Opens "help.txt" with its associated program; a missing one is a console line.
    void help();
    // Starts the settings program; says so on the console when it is not installed.
    void settings();
    // While correction mode runs, pastes "#" through the clipboard and puts back what the clipboard
    // held before.
    void hashtag();
    void windows_key();
    void windows_run();
    void macros();
    void right_arrow();
    void left_arrow();
    void up_arrow();
    void down_arrow();
    void escape();
    void enter();
    void space();
    void page_up();
    void page_down();
    void volume_up();
    void volume_down();
    void delete_press();
    void backspace();
    void capital_letters();

    // Virtual-key names or characters pressed together, in argument order, released in reverse.
    void hotkey_combination(const std::vector<Value>& keys);
    // Special-key names or single characters: all down in list order, then all up in list order.
    void key_combination(const std::vector<std::string>& keys);

    // Scan-code layer, sent from the keyboard's one worker in call order; each returns at once.
    void key_press(const std::string& key);
    void key_down(const std::string& key);
    void key_up(const std::string& key);

    // Direct layer.
    void press(const DirectKey& key);
    void press(const std::string& text);
    // The key-down (press true) or key-up of every key, in list order. When a text resolves to no
    // key, the keys this call already sent down are released before the ValueError passes on.
    void press_release_keys(const std::vector<std::string>& keys, bool press);

    // Types one dictated phrase (runs on the voice listener's thread).
    void type_write(const std::string& phrase) override;

    // Hands `method` to the keyboard's worker, which runs calls in order; returns at once.
    void _run_thread(std::function<void()> method);
    // Blocks until the worker has sent everything handed to it so far (tests, shutdown).
    void wait_for_keys();

    key_layers::DirectKeys kb;
    std::unique_ptr<CorrectionMode> correction_mode;
    const std::map<std::string, DirectKey> special_keys;

private:
    DirectKey resolve(const std::string& text) const;
    static void vs_hotkey(const std::string& digit);
    static void clipboard_put(const std::string& text);

    OrderedWorker worker_;
};

// The settings program's folder: "TARNEL-Settings" in the handlers' folder under the application's
// root.
std::string settings_program_folder();

// Function name -> action, for the handler name "Keyboard".
ActionTable keyboard_actions(const std::shared_ptr<Keyboard>& keyboard);

}  // namespace vexmoro
