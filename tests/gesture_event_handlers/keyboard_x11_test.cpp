// The keyboard handler through the X11 back end into a real window on a private X server: every
// key name arrives as its key, typed text (any Unicode character) arrives as text, hotkeys arrive
// with their modifiers, and "#" is pasted through the clipboard, which then holds the user's text
// again.
#include <gtest/gtest.h>

#include "gesture_event_handlers/keyboard.hpp"
#include "gesture_event_handlers/pydirect_directx_actions.hpp"
#include "platform/key_table.hpp"
#include "support/data_root.hpp"
// X11's macros (None, Bool, ...) must come after the project's headers.
#include "platform/private_x_server.hpp"
#include "support/key_window.hpp"
#include "support/x11_services.hpp"

namespace vexmoro {
namespace {

using testing::KeyWindow;

std::string virtual_key_names_at(std::size_t i) { return key_layers::virtual_key_names().at(i).first; }
using Lines = std::vector<std::string>;

// SetUp connects the services to the private server, then opens the window that receives the keys,
// then a second connection used only to look up key codes. TearDown releases them while the server
// still runs, since server is the first member and is destroyed last.
class KeyboardInAWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, so it
        // has to cope with members that were never set.
        ASSERT_TRUE(server.ok()) << "Xvfb did not start";
        services.emplace(testing::x11_services(server.name(), real_pauses()));
        ASSERT_TRUE(platform::current().input);
        platform::input().set_cursor_pos(500, 500);
        window.emplace(server.name());
        ASSERT_TRUE(window->ok());
        probe = XOpenDisplay(server.name().c_str());
    }
    void TearDown() override {
        keyboard.reset();
        window.reset();
        services.reset();
        // Still null if SetUp stopped early, and XCloseDisplay must not be given a null pointer.
        if (probe) XCloseDisplay(probe);
    }
    // Asked for in SetUp and not in a constructor, where the override of a derived class would not
    // yet take effect.
    virtual bool real_pauses() const { return false; }

    std::string keysym_name(unsigned long keysym) const {
        const char* name = XKeysymToString(keysym);
        // XKeysymToString returns null for a keysym without a name, and a std::string cannot be
        // built from null.
        return name ? name : "NoSymbol";
    }

    testing::PrivateXServer server;
    testing::ScopedDataRoot root;
    std::optional<platform::ScopedServices> services;
    std::optional<KeyWindow> window;
    std::shared_ptr<Keyboard> keyboard = std::make_shared<Keyboard>();
    Display* probe = nullptr;
};

TEST_F(KeyboardInAWindow, EveryVirtualKeyNameArrivesAsItsKey) {
    EXPECT_EQ(key_layers::virtual_key_names().size(), 121u);
    Lines expected;
    for (const auto& [name, vk] : key_layers::virtual_key_names()) {
        key_layers::press(name);
        // Expected names come from the project's own table, so this loop shows that keys arrive as
        // the table says. Whether the table is right is left to the spot checks further down.
        expected.push_back(keysym_name(platform::vk_to_keysym(vk)));
    }
    // Events reach the window some time after they are sent, so the test waits for the full number
    // before it reads them.
    ASSERT_TRUE(window->wait_for_presses(expected.size()));
    const auto presses = window->presses();
    // Catches surplus presses, which the wait may let through, and keeps the index in the loop
    // below within range.
    ASSERT_EQ(presses.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(presses[i].keysym, expected[i]) << virtual_key_names_at(i) << " keycode " << presses[i].keycode;
    // Spot checks of the table itself.
    const std::pair<std::string, std::string> spots[] = {
        {"enter", "Return"},      {"\n", "Return"},     {"f24", "F24"},           {"win", "Super_L"},
        {"num5", "KP_5"},         {"decimal", "KP_Decimal"}, {"volumeup", "XF86AudioRaiseVolume"},
        {"browserback", "XF86Back"}, {"prtsc", "Print"}, {"pgdn", "Next"},         {"altright", "Alt_R"},
    };
    for (const auto& [name, keysym] : spots) {
        auto key = key_layers::virtual_key(name);
        ASSERT_TRUE(key) << name;
        EXPECT_EQ(keysym_name(platform::vk_to_keysym(key->vk)), keysym) << name;
    }
}

TEST_F(KeyboardInAWindow, EveryScanCodeNameArrivesOnItsKey) {
    Lines names;
    // The names are copied once, so that position i means the same key when sending, when
    // comparing and in the spot checks.
    for (const auto& [name, code] : pydirect_directx_actions::key_table()) names.push_back(name);
    for (const auto& name : names) keyboard->key_press(name);
    // Two waits are needed: this one until the worker has sent everything, the next until the
    // window has received it.
    keyboard->wait_for_keys();
    ASSERT_TRUE(window->wait_for_presses(names.size()));
    const auto presses = window->presses();
    ASSERT_EQ(presses.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const unsigned code = pydirect_directx_actions::key_table().at(names[i]);
        // An arrow shares its scan code with a keypad key, 0x48 being both Up and keypad 8, so the
        // conversion has to be told which one is meant.
        const bool arrow = names[i] == "up" || names[i] == "down" || names[i] == "left" || names[i] == "right";
        const unsigned long keysym = platform::scan_to_keysym(code, arrow);
        // Compares key codes and not names, because the question is which physical key was hit.
        EXPECT_EQ(presses[i].keycode, XKeysymToKeycode(probe, keysym)) << names[i];
    }
    const std::pair<std::string, std::string> spots[] = {
        {"q", "q"}, {"up", "Up"}, {"insert", "Insert"}, {"win", "Super_L"}, {"divide", "KP_Divide"},
        {"ctrlright", "Control_R"}, {"printscreen", "Print"}, {"f12", "F12"}, {"'", "apostrophe"},
    };
    for (const auto& [name, keysym] : spots) {
        const auto it = std::find(names.begin(), names.end(), name);
        // Fatal, because the position computed from the iterator is used as an index next.
        ASSERT_NE(it, names.end()) << name;
        EXPECT_EQ(presses[it - names.begin()].keysym, keysym) << name;
    }
}

TEST_F(KeyboardInAWindow, SpecialKeysAndHotkeysArriveWithTheirModifiers) {
    // The keys arrive in the order of their names as text, which is why F10 comes before F2 in the
    // list. Next and Prior are the X11 names of Page Down and Page Up.
    for (const auto& [name, key] : keyboard->special_keys) keyboard->press(key);
    ASSERT_TRUE(window->wait_for_presses(25));
    Lines got = window->press_names();
    EXPECT_EQ(got, (Lines{"Alt_L", "Control_L", "Delete", "End", "Return", "Escape", "F1", "F10", "F11", "F12", "F2",
                          "F3", "F4", "F5", "F6", "F7", "F8", "F9", "Home", "Insert", "Next", "Prior", "Print",
                          "Shift_L", "Super_L"}));

    window->clear();
    // The four calls make 11 presses: 3 for the tab switch, 4 for Ctrl with a capital C, and 2 for
    // each key_combination.
    keyboard->switch_tab();
    keyboard->hotkey_combination({Value("Ctrl"), Value("C")});
    keyboard->key_combination({"ctrl", "a"});
    keyboard->key_combination({"alt", "f4"});
    // Shift wraps both events of an upper-case letter, so it goes down twice.
    ASSERT_TRUE(window->wait_for_presses(11));
    // A prefix shows the modifiers that were down before the press, so Shift pressed under Ctrl
    // reads "ctrl+Shift_L" and not "ctrl+shift+Shift_L".
    EXPECT_EQ(window->press_names(),
              (Lines{"Control_L", "ctrl+Shift_L", "ctrl+shift+Tab", "Control_L", "ctrl+Shift_L", "ctrl+shift+c",
                     "ctrl+Shift_L", "Control_L", "ctrl+a", "Alt_L", "alt+F4"}));
}

TEST_F(KeyboardInAWindow, TypedTextArrivesAsTextUnicodeIncluded) {
    const std::string text = "Hello, World! 1+2=3 (ok) ~_{}|:\"<>? café € ß Ωμέγα 中文 😀\tend\n";
    // Mixes plain and shifted keys, accented letters, other scripts, an emoji, a tab and a line
    // break in one string, so a change between ways of sending must not disturb the order.
    key_layers::type_text(text);
    EXPECT_TRUE(window->wait_for_text(text)) << window->text();

    // Dictation goes the same way, an Enter after the phrase.
    window->clear();
    keyboard->type_write("naïve résumé");
    EXPECT_TRUE(window->wait_for_text("naïve résumé\n")) << window->text();

    // Single characters on the direct layer.
    window->clear();
    for (const std::string ch : {"a", "A", "é", "Ж", "😀", "!"}) keyboard->press(ch);
    EXPECT_TRUE(window->wait_for_text("aAéЖ😀!")) << window->text();
}

class HashtagInAWindow : public KeyboardInAWindow {
protected:
    // In X11 the window fetches the pasted text only after Ctrl+V has reached it. Without real
    // pauses the user's text could be back on the clipboard before that.
    bool real_pauses() const override { return true; }
};

TEST_F(HashtagInAWindow, PastesTheHashAndGivesTheClipboardBack) {
    // printf adds no line break, so the text can be compared exactly. xclip stays in the
    // background to serve the selection after this command returns.
    ASSERT_EQ(server.run({"sh", "-c", "printf 'the user text' | xclip -selection clipboard -i"}), 0);
    ASSERT_TRUE(window->wait_for([] { return platform::clipboard().get_text() == "the user text"; }));
    // Needed twice over: hashtag() pastes only in this mode, and type_write() sends no Enter in
    // it, so the three pieces join up as "tag#done".
    CorrectionMode::_correction_mode_running = true;
    keyboard->type_write("tag");
    keyboard->hashtag();
    keyboard->type_write("done");
    CorrectionMode::_correction_mode_running = false;
    EXPECT_TRUE(window->wait_for_text("tag#done")) << window->text();
    EXPECT_EQ(platform::clipboard().get_text(), "the user text");
    // Reads the clipboard again from a separate program, which shows that the restored text is
    // also served to other X11 clients.
    EXPECT_EQ(server.capture({"xclip", "-selection", "clipboard", "-o"}), "the user text");
}

}  // namespace
}  // namespace vexmoro
