// The virtual game controller as a virtual Xbox 360 pad, through a stand-in for /dev/uinput.
#include <gtest/gtest.h>

#include "platform/fake_uinput.hpp"
#include "platform/uinput_game_controller.hpp"

namespace vexmoro::platform {
namespace {

using testing::abs_event;
using testing::FakeUinput;
using testing::key_event;
using testing::SYN;

constexpr VigemError NONE = VigemError::VIGEM_ERROR_NONE;

// Tests built on this begin with a connected bus and one pad plugged in, so kernel->last() is that
// pad's device until another is added.
class UinputPadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order is fixed: adding a target before the bus is connected is answered with
        // VIGEM_ERROR_BUS_NOT_FOUND. A failed ASSERT in SetUp also keeps the test body from
        // running on a half-built pad.
        ASSERT_EQ(bus.connect(), NONE);
        target = bus.target_x360_alloc();
        ASSERT_EQ(bus.target_add(target), NONE);
        ASSERT_TRUE(bus.target_is_attached(target));
    }
    // Gives back what the report caused and empties the record, so successive calls do not mix. A
    // report that changes nothing gives an empty list, without a SYN.
    std::vector<InputEvent> update(const XusbReport& report) {
        EXPECT_EQ(bus.target_x360_update(target, report), NONE);
        return kernel->last().take();
    }

    // Declared before the bus because the bus is built from it, and members are initialised in the
    // order of their declaration.
    std::shared_ptr<FakeUinput> kernel = std::make_shared<FakeUinput>();
    UinputGameControllerBus bus{kernel};
    GamepadTarget target = 0;
};

TEST_F(UinputPadTest, IsAWiredXbox360PadThatGamesKnow) {
    const auto& d = kernel->last();
    // The pad presents itself as a USB device although it is virtual. The live test reads the same
    // vendor and product ids back from the event node.
    EXPECT_EQ(d.setup.id.bustype, BUS_USB);
    EXPECT_EQ(d.setup.id.vendor, 0x045e);
    EXPECT_EQ(d.setup.id.product, 0x028e);
    EXPECT_EQ(d.name(), "Vexmoro X-Box 360 pad");
    EXPECT_TRUE(d.properties.empty());
    // BTN_NORTH and BTN_WEST are the kernel's other names for BTN_X and BTN_Y, so this set covers
    // the keys that the button test names by letter.
    EXPECT_EQ(d.keys, (std::set<unsigned>{BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_TL, BTN_TR, BTN_SELECT,
                                          BTN_START, BTN_MODE, BTN_THUMBL, BTN_THUMBR}));
    EXPECT_EQ(d.axes, (std::set<unsigned>{ABS_X, ABS_Y, ABS_RX, ABS_RY, ABS_Z, ABS_RZ, ABS_HAT0X, ABS_HAT0Y}));
    // The sticks take the full 16-bit range and are declared with 0 as their present value, so a
    // centred stick in the first report is no change.
    for (unsigned stick : {ABS_X, ABS_Y, ABS_RX, ABS_RY}) {
        EXPECT_EQ(d.absinfo.at(stick).minimum, -32768);
        EXPECT_EQ(d.absinfo.at(stick).maximum, 32767);
        EXPECT_EQ(d.absinfo.at(stick).value, 0);
    }
    for (unsigned trigger : {ABS_Z, ABS_RZ}) EXPECT_EQ(d.absinfo.at(trigger).maximum, 255);
    for (unsigned hat : {ABS_HAT0X, ABS_HAT0Y}) EXPECT_EQ(d.absinfo.at(hat).minimum, -1);
    // It starts neutral, so a neutral report has nothing to send.
    EXPECT_TRUE(update(XusbReport{}).empty());
}

TEST_F(UinputPadTest, EachButtonPressesAndReleasesItsKey) {
    struct Case {
        uint16_t bit;
        uint16_t key;
    };
    const Case cases[] = {
        {XUSB_GAMEPAD_A, BTN_SOUTH},         {XUSB_GAMEPAD_B, BTN_EAST},
        {XUSB_GAMEPAD_X, BTN_X},             {XUSB_GAMEPAD_Y, BTN_Y},
        {XUSB_GAMEPAD_LEFT_SHOULDER, BTN_TL}, {XUSB_GAMEPAD_RIGHT_SHOULDER, BTN_TR},
        {XUSB_GAMEPAD_BACK, BTN_SELECT},     {XUSB_GAMEPAD_START, BTN_START},
        {XUSB_GAMEPAD_GUIDE, BTN_MODE},      {XUSB_GAMEPAD_LEFT_THUMB, BTN_THUMBL},
        {XUSB_GAMEPAD_RIGHT_THUMB, BTN_THUMBR},
    };
    for (const auto& c : cases) {
        // Each round presses one button on a neutral pad and lets it go again, so a key left down
        // by one case cannot hide a missing event in the next.
        XusbReport pressed;
        pressed.wButtons = c.bit;
        EXPECT_EQ(update(pressed), (std::vector<InputEvent>{key_event(c.key, 1), SYN})) << c.bit;
        EXPECT_EQ(update(XusbReport{}), (std::vector<InputEvent>{key_event(c.key, 0), SYN})) << c.bit;
    }
    // Two at once, then one of them let go.
    XusbReport both;
    both.wButtons = XUSB_GAMEPAD_A | XUSB_GAMEPAD_LEFT_SHOULDER;
    EXPECT_EQ(update(both), (std::vector<InputEvent>{key_event(BTN_SOUTH, 1), key_event(BTN_TL, 1), SYN}));
    both.wButtons = XUSB_GAMEPAD_LEFT_SHOULDER;
    // The shoulder's bit is still set, so its key is unchanged and is not repeated. A report holds
    // the full state, but only the differences go out.
    EXPECT_EQ(update(both), (std::vector<InputEvent>{key_event(BTN_SOUTH, 0), SYN}));
}

TEST_F(UinputPadTest, DpadSticksAndTriggersBecomeAxes) {
    struct Case {
        const char* what;
        XusbReport report;
        std::vector<InputEvent> sent;
    };
    // Opposite d-pad directions add up: left is -1 and right is 1, so both together give 0. That
    // is where the axis stands already, so nothing is sent.
    auto buttons = [](uint16_t bits) {
        XusbReport r;
        r.wButtons = bits;
        return r;
    };
    // ly and ry change their sign on the way out: 32767 becomes -32767. For -32768 the negated
    // value 32768 would lie beyond the axis maximum, so it ends at 32767. The x values and the
    // triggers pass unchanged.
    auto report = [](int16_t lx, int16_t ly, int16_t rx, int16_t ry, uint8_t lt, uint8_t rt) {
        XusbReport r;
        r.sThumbLX = lx;
        r.sThumbLY = ly;
        r.sThumbRX = rx;
        r.sThumbRY = ry;
        r.bLeftTrigger = lt;
        r.bRightTrigger = rt;
        return r;
    };
    // Each case starts from a neutral pad. The device's stick axes point down, the report's up.
    const Case cases[] = {
        {"d-pad up", buttons(XUSB_GAMEPAD_DPAD_UP), {abs_event(ABS_HAT0Y, -1), SYN}},
        {"d-pad down", buttons(XUSB_GAMEPAD_DPAD_DOWN), {abs_event(ABS_HAT0Y, 1), SYN}},
        {"d-pad left", buttons(XUSB_GAMEPAD_DPAD_LEFT), {abs_event(ABS_HAT0X, -1), SYN}},
        {"d-pad right", buttons(XUSB_GAMEPAD_DPAD_RIGHT), {abs_event(ABS_HAT0X, 1), SYN}},
        {"d-pad up and right", buttons(XUSB_GAMEPAD_DPAD_UP | XUSB_GAMEPAD_DPAD_RIGHT),
         {abs_event(ABS_HAT0X, 1), abs_event(ABS_HAT0Y, -1), SYN}},
        {"d-pad left and right cancel", buttons(XUSB_GAMEPAD_DPAD_LEFT | XUSB_GAMEPAD_DPAD_RIGHT), {}},
        {"left stick right", report(32767, 0, 0, 0, 0, 0), {abs_event(ABS_X, 32767), SYN}},
        {"left stick left", report(-32768, 0, 0, 0, 0, 0), {abs_event(ABS_X, -32768), SYN}},
        {"left stick up", report(0, 32767, 0, 0, 0, 0), {abs_event(ABS_Y, -32767), SYN}},
        {"left stick down", report(0, -32768, 0, 0, 0, 0), {abs_event(ABS_Y, 32767), SYN}},
        {"right stick right and up", report(0, 0, 32767, -32767, 0, 0),
         {abs_event(ABS_RX, 32767), abs_event(ABS_RY, 32767), SYN}},
        {"right stick left and down", report(0, 0, -32768, 32767, 0, 0),
         {abs_event(ABS_RX, -32768), abs_event(ABS_RY, -32767), SYN}},
        {"left trigger full", report(0, 0, 0, 0, 255, 0), {abs_event(ABS_Z, 255), SYN}},
        {"right trigger full", report(0, 0, 0, 0, 0, 255), {abs_event(ABS_RZ, 255), SYN}},
        {"both triggers part way", report(0, 0, 0, 0, 1, 128), {abs_event(ABS_Z, 1), abs_event(ABS_RZ, 128), SYN}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(update(c.report), c.sent) << c.what;
        // Back to neutral, with the resulting events taken and dropped. Without this, the next
        // case would also show the release of this one.
        update(XusbReport{});
    }
}

TEST_F(UinputPadTest, RemovingThePadReleasesAndCentresItFirst) {
    XusbReport busy;
    // The d-pad is part of the button bits but turns into an axis, so up leaves ABS_HAT0Y at -1
    // and adds no key to the closing frame.
    busy.wButtons = XUSB_GAMEPAD_B | XUSB_GAMEPAD_DPAD_UP;
    busy.sThumbLX = 1000;
    busy.sThumbRY = -2000;
    busy.bLeftTrigger = 200;
    update(busy);
    auto& d = kernel->last();
    EXPECT_EQ(bus.target_remove(target), NONE);
    // Five values were away from rest and each returns once, keys before axes. Untouched ones such
    // as ABS_Y stay out.
    EXPECT_EQ(d.take(), (std::vector<InputEvent>{key_event(BTN_EAST, 0), abs_event(ABS_X, 0), abs_event(ABS_RY, 0),
                                                 abs_event(ABS_Z, 0), abs_event(ABS_HAT0Y, 0), SYN}));
    EXPECT_TRUE(d.destroyed);
    EXPECT_TRUE(d.closed);
    EXPECT_FALSE(bus.target_is_attached(target));
    // The target is unplugged but still allocated, so the answer differs from the
    // VIGEM_ERROR_INVALID_TARGET that follows target_free() below.
    EXPECT_EQ(bus.target_x360_update(target, busy), VigemError::VIGEM_ERROR_TARGET_NOT_PLUGGED_IN);
    EXPECT_EQ(bus.target_remove(target), VigemError::VIGEM_ERROR_TARGET_NOT_PLUGGED_IN);

    // Plugged in again it is a new device; disconnecting the bus removes it the same way.
    ASSERT_EQ(bus.target_add(target), NONE);
    ASSERT_EQ(bus.target_x360_update(target, busy), NONE);
    auto& again = kernel->last();
    // Drops the events of the busy report, so that only the frame caused by disconnect() is
    // counted.
    again.take();
    bus.disconnect();
    // The same five values as before and the SYN make six events.
    EXPECT_EQ(again.take().size(), 6u);
    EXPECT_TRUE(again.destroyed);
    bus.target_free(target);
    EXPECT_EQ(bus.target_x360_update(target, busy), VigemError::VIGEM_ERROR_INVALID_TARGET);
}

TEST(UinputPadBus, AnswersLikeTheBusItStandsFor) {
    auto kernel = std::make_shared<FakeUinput>();
    // Built without the fixture, because the answers of a bus that is not yet connected are tested
    // too.
    UinputGameControllerBus bus(kernel);
    EXPECT_TRUE(bus.available());
    // A target can be allocated before the bus is connected; plugging it in is what needs the
    // connection.
    GamepadTarget t = bus.target_x360_alloc();
    EXPECT_NE(t, 0u);
    EXPECT_EQ(bus.target_add(t), VigemError::VIGEM_ERROR_BUS_NOT_FOUND);  // not connected yet
    EXPECT_EQ(bus.connect(), NONE);
    EXPECT_EQ(bus.connect(), VigemError::VIGEM_ERROR_BUS_ALREADY_CONNECTED);
    // t is the only target allocated here, so the number after it is unknown to the bus.
    EXPECT_EQ(bus.target_add(t + 1), VigemError::VIGEM_ERROR_INVALID_TARGET);
    EXPECT_FALSE(bus.target_is_attached(t));
    EXPECT_EQ(bus.target_x360_update(t, XusbReport{}), VigemError::VIGEM_ERROR_TARGET_NOT_PLUGGED_IN);

    // Set after connect(), because the open tried here is the one that target_add() makes for the
    // pad's device.
    kernel->open_error = EACCES;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bus.target_add(t), VigemError::VIGEM_ERROR_BUS_ACCESS_FAILED);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Game controller: cannot open /dev/uinput: Permission denied\n");
    kernel->open_error = 0;
    // The failed attempt must leave the target unplugged, or this would be answered as already
    // connected.
    EXPECT_EQ(bus.target_add(t), NONE);
    EXPECT_EQ(bus.target_add(t), VigemError::VIGEM_ERROR_ALREADY_CONNECTED);

    kernel->write_error = ENODEV;
    XusbReport pressed;
    // The report has to change something. A neutral one would have nothing to write and would not
    // meet the write error.
    pressed.wButtons = XUSB_GAMEPAD_A;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bus.target_x360_update(t, pressed), VigemError::VIGEM_ERROR_BUS_ACCESS_FAILED);
    // A failed write is reported with the system's text alone, without the path that a failed open
    // names.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Game controller: No such device\n");
}

}  // namespace
}  // namespace vexmoro::platform
