// Scan-code keys and clicks: the records sent per key name, and the keys a real X window receives.
#include <gtest/gtest.h>
// X11's macros (None, Bool, ...) must come after GoogleTest.
#include "gesture_event_handlers/pydirect_directx_actions.hpp"
#include "platform/event_window.hpp"
#include "platform/private_x_server.hpp"
#include "platform/recording_backend.hpp"
#include "platform/x11_backend.hpp"

namespace vexmoro {
namespace {

using namespace platform;
namespace pd = pydirect_directx_actions;

// Expects each name to map to a scan code plus a flag for extended keys. The flag is kept apart
// from the code, so "insert" is 0x52 with true rather than one larger number.
TEST(ScanCodeTable, ExtendedKeysGoOutAsTheirMakeCodeWithTheExtendedFlag) {
    struct Case {
        const char* name;
        pd::ScanCode code;
    };
    const Case cases[] = {
        {"q", {16, false}},          {"space", {57, false}},      {"f12", {88, false}},
        {"printscreen", {183, false}}, {"insert", {0x52, true}},   {"delete", {0x53, true}},
        {"home", {0x47, true}},      {"pagedown", {0x51, true}},  {"divide", {0x35, true}},
        {"ctrlright", {0x1D, true}}, {"altright", {0x38, true}},  {"win", {0x5B, true}},
        {"apps", {0x5D, true}},      {"up", {0x48, true}},        {"left", {0x4B, true}},
    };
    auto backend = std::make_shared<RecordingBackend>();
    ScopedServices services(make_recording_services(backend));
    for (const auto& c : cases) {
        EXPECT_EQ(pd::scan_code(c.name), std::optional<pd::ScanCode>(c.code)) << c.name;
    }
    EXPECT_EQ(pd::scan_code("jump"), std::nullopt);
    // The table lookup is case-sensitive: "q" is found above, "Q" is not.
    EXPECT_EQ(pd::scan_code("Q"), std::nullopt);
}

TEST(ScanCodeKeyboard, RecordsPerActionAndUnknownNamesReported) {
    auto backend = std::make_shared<RecordingBackend>();
    backend->cursor = {50, 50};
    ScopedServices services(make_recording_services(backend));
    pd::Keyboard keyboard;
    struct Case {
        // The actions capture the keyboard by reference, so it has to be declared before the cases
        // and outlive them.
        std::function<void()> act;
        std::vector<std::pair<uint16_t, uint32_t>> records;  // scan code, flags
    };
    // The flags are sums of the Windows input flags: 8 for a scan code, 2 for key up and 1 for an
    // extended key. Releasing "ctrlright" is therefore 8 + 2 + 1 = 11. key_press accepts "Space"
    // and sends a down and an up, whereas key_down sends nothing for the same spelling.
    const Case cases[] = {
        {[&] { keyboard.key_down("q"); }, {{16, 8}}},
        {[&] { keyboard.key_up("q"); }, {{16, 10}}},
        {[&] { keyboard.key_down("insert"); }, {{0x52, 9}}},  // not the raw 1234
        {[&] { keyboard.key_up("ctrlright"); }, {{0x1D, 11}}},
        {[&] { keyboard.key_press("Space"); }, {{57, 8}, {57, 10}}},
        {[&] { keyboard.key_down("Space"); }, {}},
        {[&] { keyboard.key_down(""); }, {}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Clearing first leaves only this case's records, and they are read after
        // wait_for_actions() so that the action has finished.
        backend->clear();
        cases[i].act();
        pd::wait_for_actions();
        std::vector<std::pair<uint16_t, uint32_t>> got;
        for (const auto& r : backend->inputs) got.emplace_back(r.ki.wScan, r.ki.dwFlags);
        EXPECT_EQ(got, cases[i].records) << "case " << i;
    }
    ::testing::internal::CaptureStderr();
    // The capture spans both the call and the wait, so a message printed while the action runs is
    // caught too.
    keyboard.key_down("jump");
    pd::wait_for_actions();
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("'jump'"), std::string::npos) << out;
}

TEST(ScanCodeKeyboard, KeysAndClicksReachARealWindow) {
    testing::PrivateXServer server;
    ASSERT_TRUE(server.ok()) << "Xvfb did not start";
    auto connection = X11Connection::open(server.name().c_str());
    ASSERT_TRUE(connection);
    // The receiving window gets its own connection, separate from the one that injects the input,
    // so the events really pass through the server.
    Display* probe = XOpenDisplay(server.name().c_str());
    ASSERT_TRUE(probe);
    {
        auto backend = std::make_shared<RecordingBackend>();
        Services s = make_recording_services(backend);
        // Only the input service is replaced by the X11 one; the other services remain the
        // recording ones.
        s.input = std::make_shared<X11Input>(connection);
        ScopedServices services(s);
        testing::EventWindow target(probe);
        // The clicks below take no position, so the pointer has to be placed over the target
        // window first.
        platform::input().set_cursor_pos(50, 50);

        // Pairs of key name and the X keysym the window should report; X calls Page Down "Next".
        const std::pair<const char*, const char*> keys[] = {
            {"q", "q"},          {"insert", "Insert"}, {"delete", "Delete"},     {"ctrlright", "Control_R"},
            {"altright", "Alt_R"}, {"divide", "KP_Divide"}, {"up", "Up"},       {"pagedown", "Next"},
            {"space", "space"},  {"enter", "Return"}, {"home", "Home"},         {"end", "End"},
        };
        pd::Keyboard keyboard;
        std::vector<std::string> expected;
        for (const auto& [name, keysym] : keys) {
            keyboard.key_down(name);
            pd::wait_for_actions();
            keyboard.key_up(name);
            pd::wait_for_actions();
            expected.push_back(std::string("key ") + keysym);
            expected.push_back(std::string("keyup ") + keysym);
        }
        pd::Clicker clicker;
        clicker.left_click();
        pd::wait_for_actions();
        clicker.right_click();
        pd::wait_for_actions();
        for (const char* e : {"press 1", "release 1", "press 3", "release 3"}) expected.push_back(e);
        // Twelve keys give 24 events and the two clicks give 4, so 28 are expected. Asking for one
        // more lets a stray extra event show up as a mismatch.
        EXPECT_EQ(target.collect(expected.size() + 1), expected);
    }
    // Closed only after the inner scope has ended, because the target window was built on this
    // display and must be destroyed first.
    XCloseDisplay(probe);
}

}  // namespace
}  // namespace vexmoro
