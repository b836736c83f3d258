// Touch injection as a virtual multi-touch screen, through a stand-in for /dev/uinput.
#include <gtest/gtest.h>

#include "platform/fake_uinput.hpp"
#include "platform/recording_backend.hpp"
#include "platform/uinput_touch.hpp"

namespace vexmoro::platform {
namespace {

using testing::abs_event;
using testing::FakeUinput;
using testing::key_event;
using testing::SYN;

// Feeds hand-built pointer frames to the touch injector and compares the input events that reach
// FakeUinput, down to their order. The fixture sets the virtual screen's metrics and builds the
// injector; a test then initialises it, injects frames and drains the resulting events with
// sent(). Contacts, tracking ids and the event log live on between frames of a test, so the order
// of steps matters. A drain whose result is ignored clears earlier events, so that the next
// comparison sees fresh ones.
constexpr int32_t DOWN = POINTER_FLAG_DOWN | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
constexpr int32_t MOVE = POINTER_FLAG_UPDATE | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
// A lift carries neither INRANGE nor INCONTACT; adding INCONTACT to it makes a frame that is
// refused further down.
constexpr int32_t UP = POINTER_FLAG_UP;

// Position defaults to 0,0 because a lift sends no coordinates of its own and the refused frames
// send nothing at all.
POINTER_TOUCH_INFO contact(uint32_t id, int32_t flags, int32_t x = 0, int32_t y = 0) {
    POINTER_TOUCH_INFO c;
    c.pointerInfo.pointerType = PT_TOUCH;
    c.pointerInfo.pointerId = id;
    c.pointerInfo.pointerFlags = flags;
    c.pointerInfo.ptPixelLocation = {x, y};
    c.touchMask = TOUCH_MASK_ALL;
    return c;
}

class UinputTouchTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen({0, 0, 1920, 1080});
        touch = std::make_unique<UinputTouchInjection>(kernel, std::make_shared<RecordingScreens>(rec));
    }
    // The virtual screen (desktop coordinates of its corner, its size).
    void screen(Rect r) {
        // The size comes from the edges, so a left edge of -1280 and a right edge of 1920 give a
        // width of 3200.
        rec->metric_overrides[SM_XVIRTUALSCREEN] = r.left;
        rec->metric_overrides[SM_YVIRTUALSCREEN] = r.top;
        rec->metric_overrides[SM_CXVIRTUALSCREEN] = r.width();
        rec->metric_overrides[SM_CYVIRTUALSCREEN] = r.height();
    }
    // The frame is taken by value because the call wants a plain pointer to the records; an empty
    // list goes through as a count of 0.
    bool inject(std::vector<POINTER_TOUCH_INFO> frame) {
        return touch->inject_touch_input(static_cast<uint32_t>(frame.size()), frame.data());
    }
    std::vector<InputEvent> sent() { return kernel->last().take(); }

    std::shared_ptr<RecordingBackend> rec = std::make_shared<RecordingBackend>();
    // Shared with the injector, so the device's record can still be read after the injector has
    // been destroyed.
    std::shared_ptr<FakeUinput> kernel = std::make_shared<FakeUinput>();
    std::unique_ptr<UinputTouchInjection> touch;
};

TEST_F(UinputTouchTest, IsADirectMultiTouchScreenOfTenSlotsOverTheWholeScreen) {
    EXPECT_TRUE(kernel->devices.empty());  // made on first use
    ASSERT_TRUE(touch->initialize_touch_injection(3, TOUCH_FEEDBACK_DEFAULT));
    // Initialising again succeeds and keeps the device already made, hence the count of one below.
    ASSERT_TRUE(touch->initialize_touch_injection(3, TOUCH_FEEDBACK_DEFAULT));
    ASSERT_EQ(kernel->devices.size(), 1u);
    const auto& d = kernel->last();
    EXPECT_TRUE(d.created);
    EXPECT_EQ(d.name(), "Vexmoro touch screen");
    EXPECT_EQ(d.properties, (std::set<unsigned>{INPUT_PROP_DIRECT}));
    EXPECT_EQ(d.keys, (std::set<unsigned>{BTN_TOUCH}));
    EXPECT_EQ(d.axes, (std::set<unsigned>{ABS_X, ABS_Y, ABS_MT_SLOT, ABS_MT_TRACKING_ID, ABS_MT_POSITION_X,
                                          ABS_MT_POSITION_Y}));
    // Slots run from 0 to 9 although three contacts were asked for: the device is the same
    // whatever the limit, which is enforced on the frames instead.
    EXPECT_EQ(d.absinfo.at(ABS_MT_SLOT).maximum, 9);
    // Axis maxima are inclusive, so 1920 pixels give 0 to 1919.
    for (unsigned axis : {ABS_X, ABS_MT_POSITION_X}) EXPECT_EQ(d.absinfo.at(axis).maximum, 1919);
    for (unsigned axis : {ABS_Y, ABS_MT_POSITION_Y}) EXPECT_EQ(d.absinfo.at(axis).maximum, 1079);
    EXPECT_GT(d.absinfo.at(ABS_MT_POSITION_X).resolution, 0);
}

TEST_F(UinputTouchTest, ContactsBecomeSlotsFrameByFrame) {
    ASSERT_TRUE(touch->initialize_touch_injection(3, TOUCH_FEEDBACK_DEFAULT));
    struct Step {
        const char* what;
        std::vector<POINTER_TOUCH_INFO> frame;
        std::vector<InputEvent> sent;
    };
    // The steps share one injector and build on each other. Tracking ids keep counting up: contact
    // 0 gets 0 on its first touch, and the later pair gets 1 and 2. BTN_TOUCH changes at the first
    // contact down and the last one up, not in between. ABS_X and ABS_Y follow the lowest slot
    // that is down, so they jump from 90,210 to 320,190 when contact 0 lifts before contact 1.
    const Step steps[] = {
        {"contact 0 down",
         {contact(0, DOWN, 100, 200)},
         {abs_event(ABS_MT_SLOT, 0), abs_event(ABS_MT_TRACKING_ID, 0), abs_event(ABS_MT_POSITION_X, 100),
          abs_event(ABS_MT_POSITION_Y, 200), abs_event(ABS_X, 100), abs_event(ABS_Y, 200), key_event(BTN_TOUCH, 1),
          SYN}},
        {"contact 0 moves",
         {contact(0, MOVE, 110, 205)},
         {abs_event(ABS_MT_SLOT, 0), abs_event(ABS_MT_POSITION_X, 110), abs_event(ABS_MT_POSITION_Y, 205),
          abs_event(ABS_X, 110), abs_event(ABS_Y, 205), SYN}},
        {"contact 0 up",
         {contact(0, UP, 110, 205)},
         {abs_event(ABS_MT_SLOT, 0), abs_event(ABS_MT_TRACKING_ID, -1), key_event(BTN_TOUCH, 0), SYN}},
        {"two contacts down together",
         {contact(0, DOWN, 100, 200), contact(1, DOWN, 300, 200)},
         {abs_event(ABS_MT_SLOT, 0), abs_event(ABS_MT_TRACKING_ID, 1), abs_event(ABS_MT_POSITION_X, 100),
          abs_event(ABS_MT_POSITION_Y, 200), abs_event(ABS_MT_SLOT, 1), abs_event(ABS_MT_TRACKING_ID, 2),
          abs_event(ABS_MT_POSITION_X, 300), abs_event(ABS_MT_POSITION_Y, 200), abs_event(ABS_X, 100),
          abs_event(ABS_Y, 200), key_event(BTN_TOUCH, 1), SYN}},
        {"both move",
         {contact(0, MOVE, 90, 210), contact(1, MOVE, 320, 190)},
         {abs_event(ABS_MT_SLOT, 0), abs_event(ABS_MT_POSITION_X, 90), abs_event(ABS_MT_POSITION_Y, 210),
          abs_event(ABS_MT_SLOT, 1), abs_event(ABS_MT_POSITION_X, 320), abs_event(ABS_MT_POSITION_Y, 190),
          abs_event(ABS_X, 90), abs_event(ABS_Y, 210), SYN}},
        {"contact 0 up alone: single-touch readers follow contact 1",
         {contact(0, UP, 90, 210)},
         {abs_event(ABS_MT_SLOT, 0), abs_event(ABS_MT_TRACKING_ID, -1), abs_event(ABS_X, 320), abs_event(ABS_Y, 190),
          SYN}},
        {"lift of all three, one of them never down",
         {contact(0, UP), contact(1, UP), contact(2, UP)},
         {abs_event(ABS_MT_SLOT, 1), abs_event(ABS_MT_TRACKING_ID, -1), key_event(BTN_TOUCH, 0), SYN}},
        {"lift of all with none down sends nothing",
         {contact(0, UP), contact(1, UP), contact(2, UP)},
         {}},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(inject(step.frame)) << step.what << ": " << touch->last_error_message();
        // Whole lists are compared, so a surplus event, a missing SYN or a changed order fails the
        // step.
        EXPECT_EQ(sent(), step.sent) << step.what;
    }
}

TEST_F(UinputTouchTest, FramesThatBreakTheContactOrderAreRefusedWhole) {
    ASSERT_TRUE(touch->initialize_touch_injection(3, TOUCH_FEEDBACK_DEFAULT));
    // With contact 1 down from the start, a second press of it can be refused, and the end of the
    // test can check that it is still held.
    ASSERT_TRUE(inject({contact(1, DOWN, 10, 10)}));
    sent();
    POINTER_TOUCH_INFO not_touch = contact(0, DOWN);
    not_touch.pointerInfo.pointerType = PT_PEN;
    struct Case {
        std::vector<POINTER_TOUCH_INFO> frame;
        std::string says;
    };
    // The limit is 3, so ids 0 to 2 are valid. Several frames open with a good press of contact 0
    // before the bad record; as nothing may be sent, the whole frame has to be checked before its
    // first event. The last one also repeats contact 0, but the count is reported first.
    const Case cases[] = {
        {{contact(0, DOWN), contact(0, MOVE)}, "Contact 0 appears twice in one frame."},
        {{contact(0, DOWN), contact(2, MOVE)}, "Contact 2 is not down, so it cannot move."},
        {{contact(1, DOWN)}, "Contact 1 is already down."},
        {{contact(3, DOWN)}, "Contact 3 is out of range."},
        {{contact(0, POINTER_FLAG_INRANGE)}, "Contact 0 has flags that name no touch phase."},
        {{contact(0, DOWN | POINTER_FLAG_UP)}, "Contact 0 has flags that name no touch phase."},
        {{contact(1, UP | POINTER_FLAG_INCONTACT)}, "Contact 1 has flags that name no touch phase."},
        {{not_touch}, "Record 0 is not a touch contact."},
        {{}, "A touch frame carries 1 to 3 contacts."},
        {{contact(0, DOWN), contact(1, MOVE), contact(2, DOWN), contact(0, UP)}, "A touch frame carries 1 to 3"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(inject(c.frame)) << c.says;
        // A substring search, which lets the last case give just the start of its message.
        EXPECT_NE(touch->last_error_message().find(c.says), std::string::npos) << touch->last_error_message();
        EXPECT_TRUE(sent().empty()) << c.says;
    }
    // Nothing of them was taken: contact 1 is still the only one down.
    EXPECT_TRUE(inject({contact(0, DOWN, 20, 20), contact(1, MOVE, 30, 30)}));
}

TEST_F(UinputTouchTest, InitialisationLimitsAndFailures) {
    // The same record is refused before initialisation and accepted after it.
    POINTER_TOUCH_INFO c = contact(0, DOWN);
    EXPECT_FALSE(touch->inject_touch_input(1, &c));
    EXPECT_EQ(touch->last_error_message(), "Touch injection is not initialised.");
    EXPECT_FALSE(touch->initialize_touch_injection(11, TOUCH_FEEDBACK_DEFAULT));
    EXPECT_EQ(touch->last_error_message(), "The touch screen takes 1 to 10 contacts.");
    EXPECT_FALSE(touch->initialize_touch_injection(0, TOUCH_FEEDBACK_DEFAULT));

    kernel->open_error = EACCES;
    EXPECT_FALSE(touch->initialize_touch_injection(3, TOUCH_FEEDBACK_DEFAULT));
    EXPECT_EQ(touch->last_error_message(), "cannot open /dev/uinput: Permission denied");
    // A failed open must not block a later attempt: with the error cleared, initialising works,
    // here at the upper limit of 10.
    kernel->open_error = 0;
    ASSERT_TRUE(touch->initialize_touch_injection(10, TOUCH_FEEDBACK_DEFAULT));
    EXPECT_TRUE(touch->inject_touch_input(1, &c));

    // A frame that could not be written leaves the contacts as they were.
    kernel->write_error = ENODEV;
    POINTER_TOUCH_INFO next = contact(1, DOWN, 5, 5);
    EXPECT_FALSE(touch->inject_touch_input(1, &next));
    EXPECT_EQ(touch->last_error_message(), "No such device");
    kernel->write_error = 0;
    // Had the failed write marked contact 1 as down, this repeat would be refused as already down.
    EXPECT_TRUE(touch->inject_touch_input(1, &next));
}

TEST_F(UinputTouchTest, DesktopPixelsMapOntoTheWholeScreenLikeTheMouse) {
    // A 1280-pixel monitor left of a 1920-pixel primary: the screen starts at desktop x -1280.
    screen({-1280, 0, 1920, 1080});
    // The screen was changed after the injector was built, so this passes because the size is read
    // no earlier than here.
    ASSERT_TRUE(touch->initialize_touch_injection(1, TOUCH_FEEDBACK_DEFAULT));
    EXPECT_EQ(kernel->last().absinfo.at(ABS_MT_POSITION_X).maximum, 3199);
    struct Case {
        int32_t x, y;
        int32_t device_x, device_y;
    };
    // Points off the screen (a swipe's outer finger at the edge) land on its edge.
    const Case cases[] = {{0, 0, 1280, 0}, {-10, 5, 1270, 5}, {1919, 1079, 3199, 1079},
                          {-1300, -4, 0, 0}, {2000, 2000, 3199, 1079}};
    // Lifting after each point lets contact 0 go down again for the next. For example, -10 becomes
    // -10 + 1280 = 1270, while 2000 becomes 3280 and is held at 3199.
    for (const auto& c : cases) {
        ASSERT_TRUE(inject({contact(0, DOWN, c.x, c.y)}));
        auto events = sent();
        // Guards the indexing below: slot and tracking id come first, then X at 2 and Y at 3.
        ASSERT_GE(events.size(), 4u);
        EXPECT_EQ(events[2], abs_event(ABS_MT_POSITION_X, c.device_x)) << c.x;
        EXPECT_EQ(events[3], abs_event(ABS_MT_POSITION_Y, c.device_y)) << c.y;
        ASSERT_TRUE(inject({contact(0, UP)}));
        sent();
    }
}

TEST_F(UinputTouchTest, ContactsAreLiftedBeforeTheScreenGoesAway) {
    ASSERT_TRUE(touch->initialize_touch_injection(3, TOUCH_FEEDBACK_DEFAULT));
    ASSERT_TRUE(inject({contact(0, DOWN, 1, 1), contact(2, DOWN, 2, 2)}));
    sent();
    // Destroying the injector lifts slots 0 and 2, skips slot 1, which was never down, and ends
    // with a single BTN_TOUCH release and SYN.
    touch.reset();
    EXPECT_EQ(sent(), (std::vector<InputEvent>{abs_event(ABS_MT_SLOT, 0), abs_event(ABS_MT_TRACKING_ID, -1),
                                               abs_event(ABS_MT_SLOT, 2), abs_event(ABS_MT_TRACKING_ID, -1),
                                               key_event(BTN_TOUCH, 0), SYN}));
    EXPECT_TRUE(kernel->last().destroyed);
    EXPECT_TRUE(kernel->last().closed);
}

}  // namespace
}  // namespace vexmoro::platform
