// The in-air keyboard: its layout file and buttons, the key under a fingertip, single taps and
// held keys frame by frame, and the key actions.
#include <gtest/gtest.h>

#include "gesture_event_handlers/in_air_keyboard.hpp"
#include "gesture_event_handlers/keyboard.hpp"
#include "gesture_event_handlers/keyboard_fixture.hpp"
#include "gesture_event_handlers/transcription.hpp"
#include "speech_module/listener_fakes.hpp"
#include "support/error_message.hpp"
#include "support/null_window.hpp"
#include "tools/display_elements/in_air_keyboard_overlay.hpp"
#include "tools/display_elements/status_labels.hpp"
#include "tools/view.hpp"

namespace vexmoro {
namespace {

using testing::message_of;
using Lines = std::vector<std::string>;

// Keys on a 60-pixel grid; "wide" spans two columns, so its centre is no column's.
const char* const kLayoutFile = R"j({
    "layouts": {
        "main": ["a", "b", "c", "d", "wide", "f", "go", "caps", "sym", "mic", "web", "bad", "zz", "spc", "combo"],
        "sym": ["!", "back", "e"],
        "broken": ["a", "nokey"]
    },
    "holdable_special_keys": ["spc"],
    "keys": {
        "a": {"x": 0, "y": 0},
        "b": {"x": 60, "y": 0},
        "c": {"x": 120, "y": 0, "width": 60, "height": 60, "font_size": 1.0, "bg_colour": [1, 2, 3]},
        "d": {"x": 0, "y": 60},
        "wide": {"x": 60, "y": 60, "width": 120},
        "f": {"x": 180, "y": 0},
        "go": {"x": 180, "y": 60, "action": null},
        "caps": {"x": 240, "y": 0, "action": ["toggle_caps_lock", []]},
        "sym": {"x": 240, "y": 60, "action": ["switch_layout", ["sym"]]},
        "mic": {"x": 300, "y": 0, "action": ["speech_to_text", []]},
        "web": {"x": 300, "y": 60, "action": ["link", ["https://example.org/a b"]]},
        "bad": {"x": 360, "y": 0, "action": ["press_special", ["nosuchkey"]]},
        "zz": {"x": 360, "y": 60, "action": ["switch_layout", ["broken"]]},
        "spc": {"x": 420, "y": 0, "action": ["press_special", ["page_down"]]},
        "combo": {"x": 420, "y": 60, "action": ["press_special_combination", [["ctrl", "c"]]]},
        "!": {"x": 0, "y": 0},
        "back": {"x": 60, "y": 0, "action": ["switch_layout", ["main"]]},
        "e": {"x": 120, "y": 0}
    }
})j";

// Builds a keyboard from the small layout above and feeds it frames of fingertips and pinch times.
// Settings and file are written in the constructor, before keyboard() first reads them.
class InAirKeyboardTest : public testing::KeyboardTest {
protected:
    InAirKeyboardTest() {
        root.set_config("general/camera/camera_w", 640);
        root.set_config("general/camera/camera_h", 480);
        // These three times shape the typing tests: a pinch held 0.1 to 0.5 s is a tap, from 1.0 s
        // on it repeats, and between 0.5 and 1.0 s nothing is typed.
        root.set_config("events/keyboard/single_tap_min_bound", 0.1);
        root.set_config("events/keyboard/single_tap_max_bound", 0.5);
        root.set_config("events/keyboard/hold_press_min_duration", 1.0);
        root.set_config("events/keyboard/default_key_width", 60);
        root.set_config("events/keyboard/default_key_height", 60);
        root.set_config("events/keyboard/default_key_font_size", 0.5);
        root.set_config("events/keyboard/default_key_bg_colour", Value::list({Value(9), Value(9), Value(9)}));
        // The gesture type joins the landmark names to form the gesture names used below, such as
        // index_pinch and middle_pinch.
        root.set_config("events/keyboard/gesture_type", "pinch");
        root.set_config("events/keyboard/landmarks", Value::list({Value("index"), Value("middle")}));
        root.write_file("in_air_keyboard.json", kLayoutFile);
    }

    // Built on first use, so a test can rewrite the layout file beforehand. After
    // keyboard_.reset() the next call builds a fresh keyboard, view and transcriber from the files
    // as they are then.
    InAirKeyboard& keyboard() {
        if (!keyboard_) {
            view_ = std::make_unique<View>(true, true, std::make_unique<testing::NullWindow>());
            transcriber_ = std::make_shared<Transcriber>(view_.get());
            keyboard_ = std::make_shared<InAirKeyboard>(view_.get(), std::make_shared<Keyboard>(), transcriber_);
        }
        return *keyboard_;
    }

    // A fingertip at a pixel of the 640 x 480 frame.
    static Fingertip tip(double px, double py, const std::string& finger = "index") {
        // Fingertips are passed as fractions of the frame: pixel 30,30 becomes 0.046875, 0.0625.
        return {px / 640.0, py / 480.0, finger + "_tip"};
    }

    // One frame: the clicks first, then the fingertips; returns what was typed.
    std::string frame(const std::vector<Fingertip>& tips, const std::map<std::string, double>& clicks = {}) {
        for (const auto& [gesture, t] : clicks) {
            // A negative time stands for a release; any other value is how long the pinch has been
            // held.
            if (t < 0)
                keyboard().release("dom_hand", gesture);
            else
                keyboard().click("dom_hand", gesture, t);
        }
        // Cleared after the clicks and before the selection, so the returned text holds only what
        // key_selection sent in this frame.
        clear();
        keyboard().key_selection({{"dom_hand", tips}});
        std::string typed;
        for (const auto& r : rec->inputs) {
            // Key releases are skipped, otherwise each key would be counted twice.
            if (r.ki.dwFlags & platform::KEYEVENTF_KEYUP) continue;
            if (r.ki.dwFlags & platform::KEYEVENTF_UNICODE)
                append_utf8(typed, r.ki.wScan);
            else
                typed += testing::virtual_key_name(r.ki.wVk) + (r.ki.wVk >= 'A' && r.ki.wVk <= 'Z' ? "" : " ");
        }
        return typed;
    }
    Lines texts(const ButtonSet& set) const {
        Lines out;
        // A set may hold an empty pointer, shown as "None". Sorting then makes the result
        // independent of the order within the set.
        for (const auto& b : set) out.push_back(b ? b->text : "None");
        std::sort(out.begin(), out.end());
        return out;
    }
    // Needs the view, so keyboard() or frame() has to run first in a test.
    InAirKeyboardElement& overlay() { return *dynamic_cast<InAirKeyboardElement*>(view_->element("in_air_keyboard_element")); }
    Lines hovered() { return texts(overlay().hovered_keys); }
    Lines clicked() { return texts(overlay().clicked_keys); }
    Lines shown() {
        Lines out;
        // Unlike hovered() and clicked(), this is not sorted: the texts come in the overlay's own
        // order.
        for (const auto& [name, b] : overlay().buttons) out.push_back(b->text);
        return out;
    }

    testing::ListenerFixture listener;
    // Members are destroyed in reverse order, so the keyboard and the transcriber go before the
    // view they hold a raw pointer to. The listener fixture, declared first, goes last.
    std::unique_ptr<View> view_;
    std::shared_ptr<Transcriber> transcriber_;
    std::shared_ptr<InAirKeyboard> keyboard_;
};

TEST_F(InAirKeyboardTest, ButtonsAndIndexOfTheFirstLayout) {
    InAirKeyboard& kb = keyboard();
    // The leading underscore belongs to the stored value, so that a finger name can be put
    // directly in front of it.
    EXPECT_EQ(kb.keyboard_loader.gesture_type, "_pinch");
    EXPECT_EQ(kb.keyboard_loader.current_keyboard_layout.size(), 15u);
    // Defaults fill what an entry leaves out; centres are real numbers.
    const ButtonPtr& a = kb.buttons.at({30.0, 30.0});
    // Buttons are found by their centre: a starts at 0,0 and is 60 by 60, so its centre is 30,30.
    // The entry gives only x and y, and the rest comes from the configured defaults.
    EXPECT_EQ(a->text, "a");
    EXPECT_EQ(a->font_size, 0.5);
    EXPECT_EQ(a->bg_colour, (std::array<int, 3>{9, 9, 9}));
    EXPECT_EQ(kb.buttons.at({150.0, 30.0})->bg_colour, (std::array<int, 3>{1, 2, 3}));
    // wide starts at x 60 and is 120 wide, which puts its centre at 60 + 60 = 120, between the
    // columns at 90 and 150.
    EXPECT_EQ(kb.buttons.at({120.0, 90.0})->text, "wide");
    // Column 30 holds a and d; every key's centre x is listed, ascending.
    EXPECT_EQ(kb.button_y_coords.at(30.0), (std::vector<double>{30.0, 90.0}));
    // Repeated values are kept: 15 entries for 9 different columns, since a and d both add 30.
    EXPECT_EQ(kb.button_x_coords.size(), 15u);
    EXPECT_TRUE(std::is_sorted(kb.button_x_coords.begin(), kb.button_x_coords.end()));
    // A null action is no action.
    EXPECT_TRUE(kb.buttons.at({210.0, 90.0})->action.is_none());
    // Both hands, both fingers, in the four starting states.
    for (const std::string hand : {"dom_hand", "off_hand"})
        for (const std::string gesture : {"index_pinch", "middle_pinch"}) {
            const FingerState& f = kb.hands.at(hand).at(gesture);
            EXPECT_FALSE(f.pressed || f.key_activate || f.last_key);
            EXPECT_EQ(f.time_held, 0.0);
        }
    Button label;
    label.text = "ZZZ";
    EXPECT_EQ(message_of<RuntimeError>([&] { kb.get_key_details(label); }), "Unknown Key Text: ZZZ");
    // The label "A" has no entry of its own and finds the one for "a". Labels are shown in upper
    // case under caps lock, so the lookup depends on this.
    label.text = "A";
    EXPECT_EQ(kb.get_key_details(label), kb.keyboard_loader.all_keys["a"]);
}

TEST_F(InAirKeyboardTest, KeyEntriesOfTheWrongKind) {
    // Number kinds are strict: font_size must be a real number, so 1 is refused while 1.0 is
    // accepted, and width must be a whole number, so 60.0 is refused. Sizes and colours given as
    // text are refused too.
    const std::pair<std::string, std::string> cases[] = {
        {R"j({"x": 0, "y": 0, "font_size": 1})j", "Unknown key font_size"},
        {R"j({"x": 0, "y": 0, "width": 60.0})j", "Unknown key width"},
        {R"j({"x": 0, "y": 0, "height": "60"})j", "Unknown key height"},
        {R"j({"x": 0, "y": 0, "bg_colour": "red"})j", "Unknown key bg_colour"},
    };
    for (const auto& [entry, message] : cases) {
        root.write_file("in_air_keyboard.json",
                        R"j({"layouts": {"one": ["k"], "two": ["ok"]}, "holdable_special_keys": [],
                             "keys": {"k": )j" + entry + R"j(, "ok": {"x": 5, "y": 5}}})j");
        ::testing::internal::CaptureStderr();
        // Drops the keyboard of the previous case, so that the next call reads the file just
        // written.
        keyboard_.reset();
        InAirKeyboard& kb = keyboard();
        const std::string printed = ::testing::internal::GetCapturedStderr();
        // The first layout cannot be built: it is named, and the next one is shown.
        EXPECT_NE(printed.find("the layout \"one\""), std::string::npos) << printed;
        EXPECT_NE(printed.find(message), std::string::npos) << printed;
        EXPECT_EQ(kb.keyboard_loader.current_keyboard_layout, (Lines{"ok"}));
        // Called directly, the build throws and names the key; during construction the same fault
        // is only printed.
        EXPECT_EQ(message_of<RuntimeError>([&] { kb.update_buttons({"k"}); }), message + " (key 'k')");
        // The failed build leaves the buttons of the layout on show untouched.
        EXPECT_EQ(kb.buttons.size(), 1u);
    }
}

// Where a fingertip is, and the key it hovers (none: "").
TEST_F(InAirKeyboardTest, TheKeyUnderAFingertip) {
    keyboard();
    const struct {
        double x, y;
        std::string key;
    } cases[] = {
        {30, 30, "a"},      {59, 59, "a"},      {60, 30, "a"},  // on a's right border, midway between columns
        {61, 30, "b"},      {-50, -50, ""},     {0, 0, "a"},    // left of and above everything: a, but outside it
        {1, 1, "a"},        {30, 60, "a"},      {30, 61, "d"},  // the bottom border, then the row below
        {90, 90, ""},       {150, 90, ""},      {120, 90, "wide"},  // a wide key answers only near its centre
        {450, 30, "spc"},   {479, 119, "combo"}, {481, 30, ""},
    };
    for (const auto& c : cases) {
        // The lookup takes the nearest column, then the nearest row in it, then checks the key's
        // borders. At 90,90 the nearest column is b's, whose only key ends at y 60, so nothing is
        // found although wide covers that pixel. In that row, wide answers from just past x 105 up
        // to 135.
        frame({tip(c.x, c.y)});
        EXPECT_EQ(hovered(), c.key.empty() ? Lines{} : Lines{c.key}) << c.x << "," << c.y;
    }
    // A tie goes to the lower value: 45 is 15 away from both. 46 is nearer to 60, and values
    // beyond the end take the last entry.
    EXPECT_EQ(InAirKeyboard::find_closest_value(45, {30, 60}), 30);
    EXPECT_EQ(InAirKeyboard::find_closest_value(46, {30, 60}), 60);
    EXPECT_EQ(InAirKeyboard::find_closest_value(99, {30, 60}), 60);
    EXPECT_EQ(shown().size(), 15u);
}

// Frames of one finger: fingertip position, hold time (none: released), what is typed and shown.
TEST_F(InAirKeyboardTest, TapsAndHoldsFrameByFrame) {
    keyboard();
    const Fingertip on_a = tip(30, 30), on_b = tip(90, 30), outside = tip(600, 400), on_spc = tip(450, 30),
                    on_caps = tip(270, 30);
    // Any negative number would do, since frame() only tests the sign.
    constexpr double released = -1;
    // One step of a scenario: the input of the frame, then the text it must type and the keys it
    // must show as clicked.
    struct Frame {
        Fingertip where;
        double held;  // < 0: released before the frame; 99: no change
        std::string typed;
        Lines clicked;
    };
    // A named run of frames on one keyboard. State carries over from frame to frame, so their
    // order is part of the case.
    struct Scenario {
        std::string name;
        std::vector<Frame> frames;
    };
    // A released frame over a key remembers that key and arms it, and a tap uses this up. Later
    // frames type the remembered key, not the one under the finger. In the third scenario b is
    // armed and the pinch passes outside, so the tap over a types b. In the last, the release
    // happens outside, so a is still remembered but not armed again, and it is shown without being
    // typed.
    const Scenario scenarios[] = {
        {"tap then hold",
         {{on_a, released, "", {}},
          {on_a, 0.05, "", {}},       // held, early
          {on_a, 0.2, "a", {"a"}},    // the tap window: typed once
          {on_a, 0.4, "", {"a"}},     // still in the window: shown, not typed again
          {on_a, 0.7, "", {}},        // the gap
          {on_a, 1.0, "a", {"a"}},    // repeating from the hold duration
          {on_a, 1.1, "a", {"a"}},
          {on_a, released, "", {}}}},
        {"no key seen released",
         {{outside, released, "", {}}, {on_a, 0.2, "", {"None"}}}},
        {"pinch begun outside types the key seen before",
         {{on_b, released, "", {}}, {outside, 0.05, "", {}}, {on_a, 0.2, "b", {"b"}}}},
        {"slow frames: no tap; a typing key repeats, an action key does not",
         {{on_a, released, "", {}}, {on_a, 0.6, "", {}}, {on_a, 1.2, "a", {"a"}},
          {on_caps, released, "", {}}, {on_caps, 0.6, "", {}}, {on_caps, 1.2, "", {}}}},
        {"a holdable action key repeats",
         {{on_spc, released, "", {}}, {on_spc, 0.2, "pgdn ", {"spc"}}, {on_spc, 1.5, "pgdn ", {"spc"}}}},
        {"drifting onto another key types the remembered one",
         {{on_a, released, "", {}}, {on_b, 1.2, "a", {"a"}}, {on_caps, 1.3, "", {}}}},
        {"a new pinch without the key seen released types nothing",
         {{on_a, released, "", {}}, {on_a, 0.2, "a", {"a"}}, {outside, released, "", {}}, {on_a, 0.2, "", {"a"}}}},
    };
    for (const auto& s : scenarios) {
        // A fresh keyboard per scenario, so no remembered key leaks from one into the next.
        keyboard_.reset();
        int n = 0;
        for (const auto& f : s.frames) {
            std::map<std::string, double> clicks;
            if (f.held != 99) clicks["index_pinch"] = f.held;
            // The frame has to run before clicked() is read, because it is what updates the
            // overlay.
            EXPECT_EQ(frame({f.where}, clicks), f.typed) << s.name << ", frame " << n;
            EXPECT_EQ(clicked(), f.clicked) << s.name << ", frame " << n;
            ++n;
        }
    }
}

TEST_F(InAirKeyboardTest, TwoFingersOnOneKeyTypeItOnce) {
    keyboard();
    // The middle finger at 40,40 is still nearest to the centre 30,30, so both fingers hover and
    // remember a.
    frame({tip(30, 30), tip(40, 40, "middle")}, {{"index_pinch", -1}, {"middle_pinch", -1}});
    EXPECT_EQ(hovered(), Lines{"a"});
    // Both pinches are inside the tap window in the same frame, yet the key goes out once, not
    // once per finger.
    EXPECT_EQ(frame({tip(30, 30), tip(40, 40, "middle")}, {{"index_pinch", 0.2}, {"middle_pinch", 0.3}}), "a");
    // A fingertip of a finger the keyboard does not follow is a misconfiguration.
    EXPECT_THROW(frame({tip(30, 30, "thumb")}), KeyError);
    // Clearing blanks the overlay and keeps the fingers' state.
    keyboard().clear_keyboard_keys();
    EXPECT_TRUE(shown().empty());
    // The pinch still counts as pressed, so taking the keys off the screen does not stand in for a
    // release.
    EXPECT_TRUE(keyboard().hands.at("dom_hand").at("index_pinch").pressed);
}

TEST_F(InAirKeyboardTest, KeyActions) {
    InAirKeyboard& kb = keyboard();
    // A full tap takes two frames: a released one that arms the key, then one held for 0.2 s,
    // inside the tap window. Only what the second frame types is returned.
    auto tap = [&](double x, double y) {
        frame({tip(x, y)}, {{"index_pinch", -1}});
        return frame({tip(x, y)}, {{"index_pinch", 0.2}});
    };
    // Caps lock: letters without an action in upper case; action keys keep their names.
    EXPECT_EQ(tap(270, 30), "");
    EXPECT_EQ(kb.buttons.at({30.0, 30.0})->text, "A");
    EXPECT_EQ(kb.buttons.at({270.0, 30.0})->text, "caps");
    // The null action makes this an ordinary typing key, so its text follows caps lock like a
    // letter key does.
    EXPECT_EQ(kb.buttons.at({210.0, 90.0})->text, "GO");
    EXPECT_EQ(tap(30, 30), "A");
    // The second tap on caps turns it off again, which the following checks rely on.
    tap(270, 30);
    EXPECT_EQ(kb.buttons.at({30.0, 30.0})->text, "a");

    // A combination and a special key.
    EXPECT_EQ(tap(450, 90), "ctrl c");
    // The key is called spc but its action presses page_down; what is sent depends on the action,
    // not on the name.
    EXPECT_EQ(tap(450, 30), "pgdn ");

    // Faulty entries are named; nothing happens and the system runs on.
    ::testing::internal::CaptureStderr();
    // The action names a special key that does not exist, so the tap reports both the layout key
    // and the faulty name and sends nothing.
    EXPECT_EQ(tap(390, 30), "");
    tap(330, 90);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("\"bad\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"nosuchkey\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"web\""), std::string::npos) << printed;
    // The address of the web key contains a space, so it is refused and nothing is opened.
    EXPECT_TRUE(rec->opened.empty());

    // A layout that cannot be built is named and the keys shown stay whole.
    ::testing::internal::CaptureStderr();
    // The target layout lists a key that has no entry, so the switch is abandoned as a whole; the
    // current layout must not change either.
    tap(390, 90);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("\"broken\""), std::string::npos);
    EXPECT_EQ(shown().size(), 15u);
    EXPECT_EQ(kb.keyboard_loader.current_keyboard_layout.size(), 15u);
    // A direct call with an unknown name throws, and it does so before any button is replaced.
    EXPECT_EQ(message_of<RuntimeError>([&] { kb.switch_keyboard_layout("nope"); }), "Unknown keyboard layout");
    EXPECT_EQ(kb.buttons.size(), 15u);

    // Switching with caps lock on: the new keys take it.
    tap(270, 30);
    tap(270, 90);
    // The list keeps the names from the file, in lower case; only the button texts change with
    // caps lock.
    EXPECT_EQ(kb.keyboard_loader.current_keyboard_layout, (Lines{"!", "back", "e"}));
    EXPECT_EQ(kb.buttons.at({150.0, 30.0})->text, "E");
    EXPECT_EQ(kb.buttons.at({90.0, 30.0})->text, "back");
    // One more frame without a click before the overlay is read. The finger rests on back, but no
    // released frame has armed that key, so the layout does not switch.
    frame({tip(90, 30)});
    EXPECT_EQ(shown(), (Lines{"!", "back", "E"}));
}

TEST_F(InAirKeyboardTest, OnlyWebAddressesAreOpened) {
    InAirKeyboard& kb = keyboard();
    // The scheme is compared without regard to case, and the address is passed on exactly as
    // given.
    for (const std::string link : {"https://example.org", "http://example.org/a?b=c#d", "HTTPS://EXAMPLE.ORG"})
        kb.open_link(link);
    ::testing::internal::CaptureStderr();
    // Each entry breaks a rule: another scheme, no scheme, no host, a single slash, a space, a
    // leading dash or no text. None of them may reach the opener.
    for (const std::string link : {"file:///etc/passwd", "--help", "https://", "https:/x", "javascript:alert(1)",
                                   "https://a b", "ftp://example.org", "example.org", ""})
        kb.open_link(link);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rec->opened, (Lines{"https://example.org", "http://example.org/a?b=c#d", "HTTPS://EXAMPLE.ORG"}));
    // A refused link is quoted in the message, so a faulty key entry can be found.
    EXPECT_NE(printed.find("\"--help\""), std::string::npos) << printed;
}

TEST_F(InAirKeyboardTest, TheVoiceKeyTogglesVoiceTyping) {
    InAirKeyboard& kb = keyboard();
    ::testing::internal::CaptureStdout();
    // The same call starts voice typing and, when repeated, stops it.
    kb.speech_to_text();
    EXPECT_TRUE(kb.qelo->get_is_running());
    kb.speech_to_text();
    EXPECT_FALSE(kb.qelo->get_is_running());
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Transcriber sent Keyboard to QELO"), std::string::npos);
    auto* element = dynamic_cast<TranscribeModeElement*>(view_->element("transcribe_element"));
    // The cast gives null if the view has no such element or one of another type, so this must
    // hold before the pointer is used.
    ASSERT_TRUE(element);
    EXPECT_FALSE(element->_transcribing);
}

TEST_F(InAirKeyboardTest, AnEmptyLayoutHoversNothing) {
    root.write_file("in_air_keyboard.json", R"j({"layouts": {"none": []}, "holdable_special_keys": [], "keys": {}})j");
    // A layout without keys can be built and shown; the nearest-key search then has no columns to
    // choose from and must report no key, even for a pinch inside the tap window.
    EXPECT_EQ(frame({tip(30, 30)}, {{"index_pinch", 0.2}}), "");
    EXPECT_TRUE(hovered().empty());
    root.write_file("in_air_keyboard.json", R"j({"layouts": {}, "holdable_special_keys": [], "keys": {}})j");
    keyboard_.reset();
    // With no layout at all there is nothing to fall back on, so construction itself fails.
    EXPECT_THROW(keyboard(), RuntimeError);
}

}  // namespace
}  // namespace vexmoro

namespace vexmoro {
namespace {

// Writes no layout file of its own, so the keyboard is built from the one already in the data
// root.
class ShippedInAirKeyboard : public testing::KeyboardTest {
protected:
    testing::ListenerFixture listener;
};

TEST_F(ShippedInAirKeyboard, EveryLayoutBuildsWholeAndEveryKeyActs) {
    View view(true, true, std::make_unique<testing::NullWindow>());
    auto keyboard = std::make_shared<Keyboard>();
    ::testing::internal::CaptureStderr();
    // The constructor builds a layout as well, so the stderr capture begins before it and takes in
    // its messages too.
    InAirKeyboard kb(&view, keyboard, std::make_shared<Transcriber>(&view));
    for (const auto& [name, layout] : kb.keyboard_loader.keyboard_layouts) {
        kb.switch_keyboard_layout(name);
        EXPECT_EQ(kb.keyboard_loader.current_keyboard_layout, layout);
        // Buttons are keyed by their centre, so two keys with the same centre collapse into one
        // and the count falls below the layout's.
        EXPECT_EQ(kb.buttons.size(), layout.size()) << name << ": two keys share a place";
        for (const auto& [centre, button] : kb.buttons) {
            // Inside the 640 x 480 frame.
            EXPECT_GE(button->x, 0);
            EXPECT_LE(button->x + button->width, 640) << button->text;
            EXPECT_LE(button->y + button->height, 480) << button->text;
            if (button->action.is_none()) {
                // A key without an action is typed from its text, so that text must map to a key
                // directly.
                EXPECT_NO_THROW(key_layers::direct_key_of(button->text)) << button->text;
                continue;
            }
            // An action is a pair: its name, then the list of its arguments.
            const std::string action = button->action[0].as_text();
            EXPECT_TRUE(kb.actions.count(action)) << action;
            const Value& args = button->action[1];
            if (action == "press_special") {
                EXPECT_TRUE(keyboard->special_keys.count(args[0].as_text())) << button->text;
            }
            if (action == "press_special_combination") {
                // The first argument is itself a list of keys. Each must be a known special key or
                // a text of a single byte, such as the c in ctrl and c.
                for (const auto& key : args[0].as_list()) {
                    EXPECT_TRUE(keyboard->special_keys.count(key.as_text()) || key.as_text().size() == 1) << button->text;
                }
            }
        }
        // Every key can be hovered: the fingertip at its centre finds it.
        for (const auto& [centre, button] : kb.buttons) {
            // Goes through the same nearest-key search as a real fingertip, with the centre turned
            // back into frame fractions. It must return this very button, not just one with the
            // same text.
            const auto [position, found] = kb.get_closest_key({centre.first / 640, centre.second / 480, "index_tip"});
            EXPECT_EQ(found, button) << button->text;
        }
    }
    // Faults are printed rather than thrown, so silence on stderr is what shows that each layout
    // was built without a complaint.
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("[In-air keyboard]"), std::string::npos);
    // The first layout in the file is the one shown at the start, so its position matters.
    EXPECT_EQ(kb.keyboard_loader.keyboard_layouts.front().first, "letters");
}

}  // namespace
}  // namespace vexmoro
