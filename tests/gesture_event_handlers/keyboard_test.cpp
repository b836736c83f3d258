// The keyboard handler against the recording back end: which key events each action sends, in
// which order, with which pauses, and how failures end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "gesture_event_handlers/keyboard.hpp"
#include "gesture_event_handlers/keyboard_fixture.hpp"
#include "support/error_message.hpp"

namespace vexmoro {
namespace {

using testing::KeyboardTest;
using testing::message_of;
using Lines = std::vector<std::string>;

// The table is built around the same Keyboard object the tests hold, so a test can mix named
// actions with direct calls and read one common record. keyboard must be declared before actions,
// which is initialized from it.
class KeyboardActions : public KeyboardTest {
protected:
    std::shared_ptr<Keyboard> keyboard = std::make_shared<Keyboard>();
    ActionTable actions = keyboard_actions(keyboard);

    // A missing name is recorded as a failure without stopping the test, and an empty action is
    // returned so that the function can still finish.
    HandlerAction action(const std::string& name) {
        for (const auto& [n, a] : actions)
            if (n == name) return a;
        ADD_FAILURE() << "no action " << name;
        return {};
    }
};

// 37 names of the keyboard, and "delete_press", the name custom gestures bind Delete with.
TEST_F(KeyboardActions, TheTableOffersThe38FunctionNames) {
    // Fatal on a wrong size, because front() on the next line needs a table that is not empty.
    ASSERT_EQ(actions.size(), 38u);
    EXPECT_EQ(actions.front().first, "up_arrow_press");
    // The lookup itself is the check: action() reports each name the table lacks, and nothing is
    // sent.
    for (const char* name : {"switch", "delete", "delete_press", "hashtag", "macros", "hotkey_combination", "key_combination"})
        action(name);
    // An action without parameters refuses a surplus argument instead of ignoring it.
    EXPECT_THROW(action("cut")({Value(1)}), TypeError);
}

// Each row gives an action, its arguments and the full record expected, pauses included. An
// unknown name is skipped by hotkey_combination, so "f13" with "nosuchkey" still sends F13.
TEST_F(KeyboardActions, EachActionSendsItsKeysWithItsPauses) {
    struct Case {
        std::string action;
        std::vector<Value> args;
        Lines expected;
    };
    const Case cases[] = {
        {"copy", {}, {"ctrl down", "c down", "c up", "ctrl up", "sleep 0.1"}},
        {"switch", {}, {"ctrl down", "shift down", "tab down", "tab up", "shift up", "ctrl up", "sleep 0.1"}},
        {"vs_zoom_in", {},
         {"ctrl down", "k down", "k up", "ctrl up", "sleep 0.1", "shift down", "4 down", "4 up", "shift up",
          "sleep 0.1"}},
        {"enter", {}, {"enter down", "enter up", "sleep 0.1"}},
        {"page_down", {}, {"pgdn down", "pgdn up", "sleep 0.1"}},
        {"volume_up", {}, {"volumeup down", "volumeup up", "sleep 0.1"}},
        {"delete", {}, {"delete down", "delete up"}},
        {"delete_press", {}, {"delete down", "delete up"}},
        {"windows_run", {}, {"win down", "r down", "r up", "win up", "sleep 0.1"}},
        {"macros", {},
         {"win down", "r down", "r up", "win up", "sleep 0.1", "c down", "c up", "m down", "m up", "d down", "d up",
          "enter down", "enter up", "sleep 0.1"}},
        // Names are lowered, single characters keep their case: C needs shift around each event.
        {"hotkey_combination", {Value("Ctrl"), Value("C")},
         {"ctrl down", "shift down", "c down", "shift up", "shift down", "c up", "shift up", "ctrl up", "sleep 0.1"}},
        {"hotkey_combination", {}, {"sleep 0.1"}},
        {"hotkey_combination", {Value("f13"), Value("nosuchkey")}, {"vk 0x7c down", "vk 0x7c up", "sleep 0.1"}},
        // All down in order, then all up in the same order.
        {"key_combination", {Value::list({Value("ctrl"), Value("c")})}, {"ctrl down", "c down", "ctrl up", "c up"}},
        {"key_combination", {Value::list({Value("shift"), Value("page_down")})},
         {"lshift down", "pgdn down", "lshift up", "pgdn up"}},
    };
    for (const auto& c : cases) {
        // All rows share one recording, so without this a row would also see the events of the
        // rows before it.
        clear();
        action(c.action)(c.args);
        EXPECT_EQ(keys(), c.expected) << c.action;
    }
}

TEST_F(KeyboardActions, ScanCodeArrowsAndNumLock) {
    // Num Lock on: an E0 event goes before the key-down and after the key-up.
    rec->key_states[0x90] = 1;
    // Three pauses are expected here: one while the arrow is held, and two after the E0 event has
    // gone up.
    action("up_arrow_press")({});
    EXPECT_EQ(keys(), (Lines{"scan 0xe0 down", "scan 0x48 ext down", "sleep 0.1", "scan 0x48 ext up", "scan 0xe0 up",
                             "sleep 0.1", "sleep 0.1"}));
    clear();
    // With Num Lock off the E0 pair disappears and only the extended scan code remains.
    // key_events() leaves the pauses out of this comparison.
    rec->key_states[0x90] = 0;
    action("left_arrow_press")({});
    EXPECT_EQ(key_events(), (Lines{"scan 0x4b ext down", "scan 0x4b ext up"}));
}

TEST_F(KeyboardActions, ScanCodeCallsKeepTheirOrderOnOneWorker) {
    // "Space" is lowered by a press only; key_down and key_up look names up exactly.
    keyboard->key_press("Space");
    // Adds no event, since the exact lookup does not know the capital S. The "f13" press after it
    // adds none either, so the expected list starts with the one space press, 0x39.
    keyboard->key_down("Space");
    keyboard->key_press("f13");
    // Alternates a (0x1e) and w (0x11), so any two presses that changed places among these 40
    // events would show in the comparison.
    for (int i = 0; i < 20; ++i) {
        keyboard->key_down(i % 2 ? "w" : "a");
        keyboard->key_up(i % 2 ? "w" : "a");
    }
    // The calls above return before their keys are sure to be sent; reading the record without
    // this wait would race with the worker.
    keyboard->wait_for_keys();
    Lines expected = {"scan 0x39 down", "scan 0x39 up"};
    for (int i = 0; i < 20; ++i) {
        const std::string scan = i % 2 ? "scan 0x11" : "scan 0x1e";
        expected.push_back(scan + " down");
        expected.push_back(scan + " up");
    }
    EXPECT_EQ(key_events(), expected);
}

TEST_F(KeyboardActions, AFailureOnTheWorkerIsReportedAndTheNextKeysStillGo) {
    // While this text is set, sending fails with it as the message.
    rec->input_failure = "the display went away";
    ::testing::internal::CaptureStderr();
    keyboard->key_press("a");
    // Must come before the failure is cleared, or the worker might send "a" only afterwards, and
    // succeed.
    keyboard->wait_for_keys();
    rec->input_failure.clear();
    keyboard->key_press("b");
    keyboard->wait_for_keys();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The whole press gives a single line, though it consists of a down and an up. The "a" leaves
    // no event, so only b (0x30) is in the record.
    EXPECT_EQ(err, "Keyboard: the display went away\n");
    EXPECT_EQ(key_events(), (Lines{"scan 0x30 down", "scan 0x30 up"}));
}

// A pointer steered with the head or a hand often rests in a corner: no layer refuses a key there.
TEST_F(KeyboardActions, KeysGoWhereverThePointerStands) {
    // The four corners of a 1920 by 1080 screen, whose last pixel is 1919, 1079, and one point on
    // the left edge.
    for (platform::Point place : {platform::Point{0, 0}, platform::Point{1919, 0}, platform::Point{0, 1079},
                                  platform::Point{1919, 1079}, platform::Point{0, 500}}) {
        SCOPED_TRACE(std::to_string(place.x) + ", " + std::to_string(place.y));
        clear();
        rec->cursor = place;
        action("copy")({});        // virtual keys, on the caller's thread
        keyboard->key_press("a");  // scan codes, on a worker
        keyboard->wait_for_keys();
        // The third route: dictated text, which ends with Enter because correction mode is off.
        keyboard->type_write("ok");
        EXPECT_EQ(key_events(), (Lines{"ctrl down", "c down", "c up", "ctrl up", "scan 0x1e down", "scan 0x1e up",
                                       "o down", "o up", "k down", "k up", "enter down", "enter up"}));
    }
}

// A character that would need shift is sent here as a character event, unlike in
// hotkey_combination, which wraps the letter in shift. The emoji lies above U+FFFF and so becomes
// two units: both go down, then both go up.
TEST_F(KeyboardActions, TheDirectLayerPressesSpecialKeysAndSingleCharacters) {
    keyboard->press(keyboard->special_keys.at("page_down"));
    keyboard->press("a");
    keyboard->press("A");  // needs shift: goes as the character
    keyboard->press("é");
    keyboard->press("😀");
    EXPECT_EQ(key_events(), (Lines{"pgdn down", "pgdn up", "a down", "a up", "char A down", "char A up", "char é down",
                                   "char é up", "char surrogate down", "char surrogate down", "char surrogate up",
                                   "char surrogate up"}));
    EXPECT_EQ(keyboard->special_keys.size(), 25u);
    // The error message is just the refused text, so input and message can be compared directly.
    for (const std::string bad : {"ab", ""})
        EXPECT_EQ(message_of<ValueError>([&] { keyboard->press(bad); }), bad);
}

// The third name is unknown, so the combination stops there and "x" is never pressed. The keys
// already down are released last first, while a combination that succeeds releases them in the
// order they were pressed.
TEST_F(KeyboardActions, AFailedCombinationReleasesWhatItPressed) {
    EXPECT_EQ(message_of<ValueError>([&] {
                  action("key_combination")({Value::list({Value("ctrl"), Value("shift"), Value("nokey"), Value("x")})});
              }),
              "nokey");
    EXPECT_EQ(key_events(), (Lines{"ctrl down", "lshift down", "lshift up", "ctrl up"}));
    // Two names spread into two arguments do not make a combination.
    EXPECT_THROW(action("key_combination")({Value("ctrl"), Value("c")}), TypeError);
}

TEST_F(KeyboardActions, HashtagPastesOnlyInCorrectionModeAndGivesTheClipboardBack) {
    // Stands for what the user had copied; it must be there again after every use of the action.
    rec->clipboard_text = "the user's text";
    action("hashtag")({});
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(rec->clipboard_text, "the user's text");

    // The flag is static and outlives the test, so it is put back before the checks, where a
    // failure could not leave it on for later tests.
    CorrectionMode::_correction_mode_running = true;
    action("hashtag")({});
    CorrectionMode::_correction_mode_running = false;
    Lines journal;
    for (const auto& line : rec->journal)
        if (line.rfind("clipboard set", 0) == 0) journal.push_back(line);
    // Exactly two writes: the "#" to paste, then the saved text. The paste itself is the Ctrl+V
    // checked next.
    EXPECT_EQ(journal, (Lines{"clipboard set #", "clipboard set the user's text"}));
    EXPECT_EQ(key_events(), (Lines{"ctrl down", "v down", "v up", "ctrl up"}));
    EXPECT_EQ(rec->clipboard_text, "the user's text");

    // A clipboard that never opens: the error, and nothing pasted.
    clear();
    CorrectionMode::_correction_mode_running = true;
    // Makes opening the clipboard fail. The error then names the call and carries last_error in
    // brackets.
    rec->clipboard_open_result = false;
    rec->last_error = "Access is denied.";
    EXPECT_EQ(message_of<RuntimeError>([&] { action("hashtag")({}); }), "Error calling OpenClipboard (Access is denied.)");
    CorrectionMode::_correction_mode_running = false;
    EXPECT_TRUE(key_events().empty());
}

TEST_F(KeyboardActions, HelpAndSettingsGoThroughTheShell) {
    // Without the help file: one line, and the action does not fail.
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(action("help")({}));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Cannot open the help: there is no help.txt"),
              std::string::npos);
    // The missing file is noticed before the shell is asked to open anything.
    EXPECT_TRUE(rec->opened.empty());

    // The temporary stream closes at the end of this statement, so the file is complete before the
    // action looks for it.
    std::ofstream(root.root() + "/help.txt") << "help\n";
    action("help")({});
    ASSERT_EQ(rec->opened.size(), 1u);
    EXPECT_EQ(rec->opened[0], root.root() + "/help.txt");

    ::testing::internal::CaptureStderr();
    action("settings")({});
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("The settings program is not installed"), std::string::npos);
    EXPECT_TRUE(rec->starts.empty());

    const std::string folder = settings_program_folder();
    std::filesystem::create_directories(folder);
    const std::string program = folder + "/TARNEL-Settings";
    std::ofstream(program) << "#!/bin/sh\n";
    ::chmod(program.c_str(), 0755);
    action("settings")({});
    ASSERT_EQ(rec->starts.size(), 1u);
    // The command is the program's path alone, without arguments, started from its own folder.
    EXPECT_EQ(rec->starts[0], (Lines{program}));
    EXPECT_EQ(rec->start_dirs[0], folder);
}

// Dictated phrases, as the voice listener hands them over.
TEST_F(KeyboardActions, TypeWriteFollowsTheCorrectionState) {
    struct Case {
        bool correction;
        std::string phrase;
        std::string typed;  // characters as sent, "\n" for Enter
    };
    // With correction off, "correction mode" is cut out of the phrase, which leaves two spaces in
    // "please  now", and Enter follows. "speaker identify" drops the whole phrase, but only in
    // lower case. With correction on there is no Enter, number words and operators become digits
    // and signs, "um" is dropped, and "correction mode" is typed as it stands.
    const Case cases[] = {
        {false, "", ""},
        {false, "open the file", "open the file\n"},
        {false, "correction mode", "\n"},
        {false, "please correction mode now", "please  now\n"},
        {false, "speaker identify me", ""},
        {false, "Speaker identify", "Speaker identify\n"},
        {false, "café", "café\n"},
        {true, "twenty one apples", "21 apples"},
        {true, "two plus two equals four", "2 + 2 = 4"},
        {true, "um", ""},
        {true, "correction mode", "correction mode"},
    };
    for (const auto& c : cases) {
        clear();
        CorrectionMode::_correction_mode_running = c.correction;
        keyboard->type_write(c.phrase);
        std::string typed;
        bool shift = false;
        // Rebuilds the text from the events. It accepts both ways of sending a character, as a
        // virtual key with or without shift and as a Unicode event, so the rows need not say which
        // one is used.
        for (const auto& r : rec->inputs) {
            const auto& ki = r.ki;
            const bool up = ki.dwFlags & platform::KEYEVENTF_KEYUP;
            // Shift adds no text of its own; it only changes how the key-downs up to its release
            // are read.
            if (ki.wVk == 0x10) {
                shift = !up;
                continue;
            }
            // Each key sends a down and an up, so counting both would double every character.
            if (up) continue;
            if (ki.dwFlags & platform::KEYEVENTF_UNICODE) {
                append_utf8(typed, ki.wScan);
            } else if (ki.wVk == 0x0D) {
                typed += '\n';
            } else {
                const std::string name = testing::virtual_key_name(ki.wVk);
                // A key whose name is longer than one character, other than space, reads as "?",
                // so an unexpected key spoils the comparison instead of vanishing.
                const char ch = name == "space" ? ' ' : name.size() == 1 ? name[0] : '?';
                // The two strings match by position: "=" is at index 12 of the first and "+" at
                // index 12 of the second, so shift with "=" reads as "+".
                const std::string plain = "`1234567890-=[]\\;',./", shifted = "~!@#$%^&*()_+{}|:\"<>?";
                if (!shift) typed += ch;
                else if (ch >= 'a' && ch <= 'z') typed += static_cast<char>(ch - 32);
                else if (plain.find(ch) != std::string::npos) typed += shifted[plain.find(ch)];
            }
        }
        EXPECT_EQ(typed, c.typed) << c.phrase;
        const bool paused = !rec->sleeps.empty();
        // In correction mode a phrase pauses even if nothing of it is typed, as with "um". Outside
        // it, a dropped phrase such as "speaker identify me" does not pause.
        EXPECT_EQ(paused, !c.typed.empty() || (c.correction && !c.phrase.empty())) << c.phrase;
    }
    // The last rows leave the flag on, and it is shared with the tests that follow.
    CorrectionMode::_correction_mode_running = false;
}

}  // namespace
}  // namespace vexmoro
