// Services that need no display: the key code table, starting programs, the back-end registry
// and the back ends for what this system cannot do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <filesystem>

#include "common/errors.hpp"
#include "platform/absolute_move.hpp"
#include "platform/key_table.hpp"
#include "platform/platform.hpp"
#include "platform/process_shell.hpp"
#include "platform/recording_backend.hpp"
#include "platform/unavailable_backend.hpp"

namespace vexmoro::platform {
namespace {

// The same make code can mean two keys: 0x48 is the up arrow when extended and keypad 8 when not.
// The 1152 offset does the same within the number: 56 is the left Alt, 1208 = 1152 + 56 the right
// one. A code without a key, such as 0x7F, gives 0.
TEST(KeyTable, ScanCodesOfTheKeyTablesMapToTheirKeys) {
    struct Case {
        unsigned scan;
        bool extended;
        unsigned long keysym;
    };
    // Plain set-1 make codes, the table's own values for E0 keys (1152 + make code), its special
    // values for print screen and pause, and the arrows sent as extended keys.
    const Case cases[] = {
        {1, false, XK_Escape},      {59, false, XK_F1},        {87, false, XK_F11},      {2, false, XK_1},
        {11, false, XK_0},          {16, false, XK_q},         {30, false, XK_a},        {44, false, XK_z},
        {28, false, XK_Return},     {42, false, XK_Shift_L},   {29, false, XK_Control_L}, {56, false, XK_Alt_L},
        {57, false, XK_space},      {58, false, XK_Caps_Lock}, {55, false, XK_KP_Multiply},
        {83, false, XK_KP_Decimal}, {0x36, false, XK_Shift_R}, {0x29, false, XK_grave},  {0x2B, false, XK_backslash},
        {183, false, XK_Print},     {197, false, XK_Pause},    {1234, false, XK_Insert}, {1223, false, XK_Home},
        {1225, false, XK_Prior},    {1233, false, XK_Next},    {1205, false, XK_KP_Divide},
        {1235, false, XK_Delete},   {1231, false, XK_End},     {1243, false, XK_Super_L}, {1244, false, XK_Super_R},
        {1245, false, XK_Menu},     {1208, false, XK_Alt_R},   {1181, false, XK_Control_R},
        {0x48, true, XK_Up},        {0x4B, true, XK_Left},     {0x50, true, XK_Down},    {0x4D, true, XK_Right},
        {41, false, XK_grave},      {69, false, XK_Num_Lock},  {74, false, XK_KP_Subtract}, {78, false, XK_KP_Add},
        {0x48, false, XK_KP_8},     {0x7F, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scan_to_keysym(c.scan, c.extended), c.keysym) << "scan " << c.scan << " ext " << c.extended;
}

// The first part asks only that each named key has some keysym; the second pins exact keysyms and
// scan codes for a sample.
TEST(KeyTable, VirtualKeysOfTheKeyTablesHaveKeysAndScanCodes) {
    // Every virtual key the keyboard's tables name has an X key (VK_ACCEPT: the input method's).
    std::vector<unsigned> named{0x08, 0x09, 0x0C, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x17, 0x18, 0x19,
                                0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x5B, 0x5C, 0x5D, 0x5F, 0x90, 0x91};
    // The ranges are inclusive at both ends. Letters and digits lie outside them; the letter 0x51
    // is covered by the cases below.
    for (unsigned vk = 0x20; vk <= 0x2F; ++vk) named.push_back(vk);
    for (unsigned vk = 0x60; vk <= 0x87; ++vk) named.push_back(vk);
    for (unsigned vk = 0xA0; vk <= 0xB7; ++vk) named.push_back(vk);
    for (unsigned vk : named) EXPECT_NE(vk_to_keysym(vk), 0u) << "vk 0x" << std::hex << vk;

    struct Case {
        unsigned vk;
        unsigned long keysym;
        unsigned scan;
    };
    // The scan code comes back without its extended mark: Up gives 0x48, which scan_to_keysym
    // reads as keypad 8 unless told it is extended. Likewise print screen gives 0x37, the code of
    // keypad multiply, while the table above names it 183.
    const Case cases[] = {
        {0x11, XK_Control_L, 0x1D}, {0x26, XK_Up, 0x48},        {0x25, XK_Left, 0x4B},
        {0x28, XK_Down, 0x50},      {0x27, XK_Right, 0x4D},     {0xA0, XK_Shift_L, 0x2A},
        {0x5B, XK_Super_L, 0x5B},   {0x2C, XK_Print, 0x37},     {0x51, XK_q, 0x10},
        {0xAD, XF86XK_AudioMute, 0x20}, {0x7B, XK_F12, 0x58},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vk_to_keysym(c.vk), c.keysym) << "vk 0x" << std::hex << c.vk;
        EXPECT_EQ(vk_to_scan(c.vk), c.scan) << "vk 0x" << std::hex << c.vk;
    }
    // The way back for the Q key: virtual key 0x51 gave scan code 0x10 above.
    EXPECT_EQ(scan_to_vk(0x10), 0x51u);
}

// The low byte of the result is the virtual key and 0x100 marks Shift: 'A' is 0x141, the key 0x41
// of 'a' plus Shift, and '?' shares key 0xBF with '/'.
TEST(KeyTable, EveryPrintableCharacterHasAKeyOnTheUsLayout) {
    for (char16_t ch = 32; ch < 127; ++ch) {
        int16_t code = char_to_vk(ch);
        // Checked before the mask below, which would turn -1 into the plausible key 0xFF.
        ASSERT_NE(code, -1) << static_cast<char>(ch);
        EXPECT_NE(vk_to_keysym(code & 0xFF), 0u) << static_cast<char>(ch);
    }
    EXPECT_EQ(char_to_vk(u'a'), 0x41);
    EXPECT_EQ(char_to_vk(u'A'), 0x141);
    EXPECT_EQ(char_to_vk(u'?'), 0x1BF);
    EXPECT_EQ(char_to_vk(u'/'), 0xBF);
    EXPECT_EQ(char_to_vk(u'é'), -1);
    // A character without a key on the layout still has a keysym. Latin-1 characters use their own
    // code; others add 0x01000000 to the code point, so U+20AC becomes 0x010020AC.
    EXPECT_EQ(char_to_keysym(U'é'), 0xE9u);
    EXPECT_EQ(char_to_keysym(U'€'), 0x010020ACu);
}

// Each test gets an empty folder, removed afterwards. The process id in its name keeps test
// programs running at the same time out of each other's files.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("vexmoro_shell_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    ProcessShell shell;
};

// touch is given a relative name, so finding the file in `dir` also shows that the program ran in
// that folder.
TEST_F(ShellTest, RunsAProgramInItsFolderWithArgumentsTakenLiterally) {
    // A shell would expand the ";" and the "$"; the argument vector keeps them as text.
    EXPECT_EQ(shell.run({"touch", "a; touch b $HOME"}, dir.string()), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "a; touch b $HOME"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b"));
    // A program that starts and then fails is no exception: its exit status is returned.
    EXPECT_EQ(shell.run({"false"}, dir.string()), 1);
}

// Each call has one thing missing: "true" exists but its folder doesn't, the unknown program gets
// a valid folder, and the document was never created. All three raise the same error type.
TEST_F(ShellTest, MissingFolderProgramOrDocumentFail) {
    EXPECT_THROW(shell.run({"true"}, (dir / "absent").string()), FileNotFoundError);
    EXPECT_THROW(shell.run({"vexmoro-no-such-program"}, dir.string()), FileNotFoundError);
    EXPECT_THROW(shell.open((dir / "help.txt").string()), FileNotFoundError);
}

// Scopes nest: the inner one takes over input() and its end brings the outer one back.
TEST(Registry, InstalledBackEndsServeUntilTheScopeEnds) {
    auto outer = std::make_shared<RecordingBackend>();
    ScopedServices outer_scope(make_recording_services(outer));
    {
        auto inner = std::make_shared<RecordingBackend>();
        ScopedServices inner_scope(make_recording_services(inner));
        input().set_cursor_pos(3, 4);
        EXPECT_EQ(inner->cursor_sets.size(), 1u);
    }
    input().set_cursor_pos(5, 6);
    // Exactly one entry shows both that the outer back end serves again and that the move made in
    // the inner scope never reached it.
    ASSERT_EQ(outer->cursor_sets.size(), 1u);
    EXPECT_EQ(outer->cursor_sets[0], (Point{5, 6}));
}

// The expected values follow floor(x * 65536 / width) + 1, and the same with the height. For x =
// 960 that is 32768 + 1; for x = -1 it is floor(-34.13) + 1 = -34, where rounding toward 0 would
// give -33.
TEST(AbsoluteMouseMove, NormalisesOverThePrimaryScreenRoundingDown) {
    auto rec = std::make_shared<RecordingBackend>();
    // The left monitor has negative coordinates and its own height, yet its points are scaled by
    // the primary's 1920 by 1080: y = 1023 gives 62077 + 1.
    rec->monitors = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, "primary"},
                     {{-1280, 0, 0, 1024}, {-1280, 0, 0, 1024}, false, "left"}};
    ScopedServices scope(make_recording_services(rec));
    struct Case {
        int x, y;
        int32_t dx, dy;
    };
    // A point left of or above the primary screen rounds toward minus infinity, not toward 0.
    const Case cases[] = {{960, 540, 32769, 32769}, {0, 0, 1, 1}, {-1, -1, -34, -60}, {-1280, 1023, -43690, 62078}};
    for (const auto& c : cases) {
        // The recorder is shared by all cases; without this the counts of inputs and sleeps below
        // would include earlier moves.
        rec->clear();
        absolute_mouse_move(c.x, c.y);
        ASSERT_EQ(rec->inputs.size(), 1u);
        EXPECT_EQ(rec->inputs[0].mi.dx, c.dx) << c.x;
        EXPECT_EQ(rec->inputs[0].mi.dy, c.dy) << c.y;
        EXPECT_EQ(rec->inputs[0].mi.dwFlags, MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE);
        EXPECT_EQ(rec->sleeps, (std::vector<double>{0.1}));
    }
    // A screen height of 0 must surface as an error, not as a move. This comes last because the
    // override would spoil the cases above.
    rec->metric_overrides[SM_CYSCREEN] = 0;
    EXPECT_THROW(absolute_mouse_move(1, 1), ZeroDivisionError);
}

// Failure is told by return value, not by exception: false for touch, a zero device for the pen,
// an error code for the bus. Injecting after the failed set-up fails too, and touch and pen must
// then have a message to show.
TEST(Unavailable, TouchPenAndGameControllerFailWithAReason) {
    UnavailableTouchInjection touch;
    EXPECT_FALSE(touch.initialize_touch_injection(3, TOUCH_FEEDBACK_DEFAULT));
    POINTER_TOUCH_INFO contact;
    EXPECT_FALSE(touch.inject_touch_input(1, &contact));
    EXPECT_FALSE(touch.last_error_message().empty());

    UnavailablePenInjection pen;
    EXPECT_EQ(pen.create_synthetic_pointer_device(PT_PEN, 1, POINTER_FEEDBACK_DEFAULT), 0u);
    POINTER_TYPE_INFO info;
    EXPECT_FALSE(pen.inject_synthetic_pointer_input(0, &info, 1));
    EXPECT_FALSE(pen.last_error_message().empty());

    UnavailableGameControllerBus bus;
    EXPECT_FALSE(bus.available());
    EXPECT_EQ(vigem_error_name(bus.connect()), "VIGEM_ERROR_BUS_NOT_FOUND");
    EXPECT_EQ(vigem_error_name(VigemError::VIGEM_ERROR_NONE), "VIGEM_ERROR_NONE");
}

}  // namespace
}  // namespace vexmoro::platform
