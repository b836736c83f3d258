// The synthetic pen as a virtual pen tablet, through a stand-in for /dev/uinput.
#include <gtest/gtest.h>

#include "platform/fake_uinput.hpp"
#include "platform/recording_backend.hpp"
#include "platform/uinput_pen.hpp"

namespace vexmoro::platform {
namespace {

using testing::abs_event;
using testing::FakeUinput;
using testing::key_event;
using testing::SYN;

// A down needs all three flags: without contact or without range the record is refused, as the
// test of refused records shows.
constexpr int32_t DOWN = POINTER_FLAG_DOWN | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
constexpr int32_t MOVE = POINTER_FLAG_UPDATE | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
constexpr int32_t HOVER = POINTER_FLAG_UPDATE | POINTER_FLAG_INRANGE;
constexpr int32_t LIFT = POINTER_FLAG_UP | POINTER_FLAG_INRANGE;  // up, still hovering
constexpr int32_t UP = POINTER_FLAG_UP;                           // up and gone

// The flags are the one field without a default, so a step can name just the leading fields it
// cares about. {HOVER, 10, 20} is an upright pen with a given pressure of 0 and no tilt.
struct PenRecord {
    int32_t flags;
    int32_t x = 0, y = 0;
    uint32_t pressure = 0;
    uint32_t pen_flags = PEN_FLAG_NONE;
    // The mask says which values count. Without PEN_MASK_PRESSURE the pressure field is ignored
    // and the middle of the range, 512, is used.
    uint32_t mask = PEN_MASK_PRESSURE;
    int32_t tilt_x = 0, tilt_y = 0;
};

POINTER_TYPE_INFO record(const PenRecord& r) {
    POINTER_TYPE_INFO info;
    info.type = PT_PEN;
    POINTER_PEN_INFO& pen = info.DUMMYUNIONNAME.penInfo;
    // Puts the pen member of the union in place with its defaults before single fields are filled
    // in.
    pen = POINTER_PEN_INFO{};
    pen.pointerInfo.pointerType = PT_PEN;
    pen.pointerInfo.pointerFlags = r.flags;
    pen.pointerInfo.ptPixelLocation = {r.x, r.y};
    pen.pressure = r.pressure;
    pen.penFlags = r.pen_flags;
    pen.penMask = r.mask;
    pen.tiltX = r.tilt_x;
    pen.tiltY = r.tilt_y;
    return info;
}

class UinputPenTest : public ::testing::Test {
protected:
    void SetUp() override {
        rec->metric_overrides[SM_XVIRTUALSCREEN] = 0;
        rec->metric_overrides[SM_YVIRTUALSCREEN] = 0;
        rec->metric_overrides[SM_CXVIRTUALSCREEN] = 1920;
        rec->metric_overrides[SM_CYVIRTUALSCREEN] = 1080;
        // Built here and not at its declaration, because the screen metrics above have to be set
        // before the pen asks for the screen's size.
        pen = std::make_unique<UinputPenInjection>(kernel, std::make_shared<RecordingScreens>(rec));
        handle = pen->create_synthetic_pointer_device(PT_PEN, 1, POINTER_FEEDBACK_DEFAULT);
        ASSERT_NE(handle, 0u) << pen->last_error_message();
    }
    bool inject(const PenRecord& r) {
        POINTER_TYPE_INFO info = record(r);
        return pen->inject_synthetic_pointer_input(handle, &info, 1);
    }
    // Looks at the device made last. Once a test creates a second tablet, this no longer shows the
    // first.
    std::vector<InputEvent> sent() { return kernel->last().take(); }

    std::shared_ptr<RecordingBackend> rec = std::make_shared<RecordingBackend>();
    // Shared with the pen, so the record of events outlives it and can be examined after
    // pen.reset().
    std::shared_ptr<FakeUinput> kernel = std::make_shared<FakeUinput>();
    std::unique_ptr<UinputPenInjection> pen;
    PointerDeviceHandle handle = 0;
};

TEST_F(UinputPenTest, IsADirectPenTabletOverTheWholeScreen) {
    const auto& d = kernel->last();
    EXPECT_TRUE(d.created);
    EXPECT_EQ(d.name(), "Vexmoro pen");
    EXPECT_EQ(d.properties, (std::set<unsigned>{INPUT_PROP_DIRECT}));
    EXPECT_EQ(d.keys, (std::set<unsigned>{BTN_TOOL_PEN, BTN_TOOL_RUBBER, BTN_TOUCH, BTN_STYLUS}));
    EXPECT_EQ(d.axes, (std::set<unsigned>{ABS_X, ABS_Y, ABS_PRESSURE, ABS_TILT_X, ABS_TILT_Y}));
    // The axes count pixels from 0, so a width of 1920 ends at 1919 and a height of 1080 at 1079.
    EXPECT_EQ(d.absinfo.at(ABS_X).maximum, 1919);
    EXPECT_EQ(d.absinfo.at(ABS_Y).maximum, 1079);
    EXPECT_GT(d.absinfo.at(ABS_X).resolution, 0);
    EXPECT_EQ(d.absinfo.at(ABS_PRESSURE).maximum, 1024);
    EXPECT_EQ(d.absinfo.at(ABS_TILT_X).minimum, -90);
    EXPECT_EQ(d.absinfo.at(ABS_TILT_Y).maximum, 90);

    // A second synthetic device is a second tablet.
    EXPECT_EQ(pen->create_synthetic_pointer_device(PT_PEN, 1, POINTER_FEEDBACK_DEFAULT), handle + 1);
    // The tablet is created together with its handle and not on first use, so both are there
    // before any pen record is sent.
    EXPECT_EQ(kernel->devices.size(), 2u);
}

TEST_F(UinputPenTest, HoverContactPressureAndButtonsBecomeTabletEvents) {
    struct Step {
        const char* what;
        PenRecord record;
        std::vector<InputEvent> sent;
    };
    // The steps run in order on one pen, and each expects just the difference to the state before
    // it. Values are held to their range: pressure 5000 becomes 1024, tilt -100 becomes -90. A
    // tilt that the mask no longer gives goes back to 0, which is why the barrel step also resets
    // both tilts.
    const Step steps[] = {
        {"hover comes in range", {HOVER, 10, 20},
         {abs_event(ABS_X, 10), abs_event(ABS_Y, 20), key_event(BTN_TOOL_PEN, 1), SYN}},
        {"down with pressure", {DOWN, 10, 20, 500},
         {abs_event(ABS_PRESSURE, 500), key_event(BTN_TOUCH, 1), SYN}},
        {"moved in contact, pressed harder", {MOVE, 15, 25, 800},
         {abs_event(ABS_X, 15), abs_event(ABS_Y, 25), abs_event(ABS_PRESSURE, 800), SYN}},
        {"pressure beyond the range is the range's end", {MOVE, 15, 25, 5000},
         {abs_event(ABS_PRESSURE, 1024), SYN}},
        {"no pressure given: the middle", {MOVE, 15, 25, 100, PEN_FLAG_NONE, PEN_MASK_NONE},
         {abs_event(ABS_PRESSURE, 512), SYN}},
        {"tilted, beyond the range on y", {MOVE, 15, 25, 100, PEN_FLAG_NONE,
                                           PEN_MASK_PRESSURE | PEN_MASK_TILT_X | PEN_MASK_TILT_Y, 30, -100},
         {abs_event(ABS_PRESSURE, 100), abs_event(ABS_TILT_X, 30), abs_event(ABS_TILT_Y, -90), SYN}},
        {"barrel button", {MOVE, 15, 25, 100, PEN_FLAG_BARREL},
         {abs_event(ABS_TILT_X, 0), abs_event(ABS_TILT_Y, 0), key_event(BTN_STYLUS, 1), SYN}},
        {"lifted, still hovering", {LIFT, 15, 25, 100},
         {abs_event(ABS_PRESSURE, 0), key_event(BTN_TOUCH, 0), key_event(BTN_STYLUS, 0), SYN}},
        {"gone", {UP, 15, 25}, {key_event(BTN_TOOL_PEN, 0), SYN}},
        {"eraser down from out of range", {DOWN, 40, 50, 300, PEN_FLAG_ERASER},
         {abs_event(ABS_X, 40), abs_event(ABS_Y, 50), abs_event(ABS_PRESSURE, 300), key_event(BTN_TOOL_RUBBER, 1),
          key_event(BTN_TOUCH, 1), SYN}},
        {"up while in contact: lifted and gone in one frame", {UP, 40, 50, 300, PEN_FLAG_ERASER},
         {key_event(BTN_TOUCH, 0), abs_event(ABS_PRESSURE, 0), key_event(BTN_TOOL_RUBBER, 0), SYN}},
        {"up once more lifts nothing", {UP, 40, 50}, {}},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(inject(step.record)) << step.what << ": " << pen->last_error_message();
        // Taking the events here also empties the record for the next step.
        EXPECT_EQ(sent(), step.sent) << step.what;
    }
}

TEST_F(UinputPenTest, TurningThePenOverWhileHoveringLeavesWithOneEndFirst) {
    ASSERT_TRUE(inject({HOVER, 10, 20}));
    // Drops the events of the pen coming into range.
    sent();
    ASSERT_TRUE(inject({HOVER, 10, 20, 0, PEN_FLAG_INVERTED}));
    // The SYN in the middle makes two frames, so a reader sees the pen leave before the eraser
    // arrives and never has both tools in range. The position is the same, so it is not repeated.
    EXPECT_EQ(sent(), (std::vector<InputEvent>{key_event(BTN_TOOL_PEN, 0), SYN, key_event(BTN_TOOL_RUBBER, 1), SYN}));
}

TEST_F(UinputPenTest, RecordsThatBreakThePenOrderAreRefused) {
    // The pen has to be down for the cases below: the first three are refused because of that
    // state.
    ASSERT_TRUE(inject({DOWN, 1, 1, 10}));
    sent();
    struct Case {
        PenRecord record;
        std::string says;
    };
    // A refused record leaves the pen as it was, so one press serves the whole table. The last
    // case has the down flag but no contact, and the answer names the missing contact and not the
    // pen that is already down.
    const Case cases[] = {
        {{DOWN, 1, 1, 10}, "The pen is already down."},
        {{HOVER, 1, 1}, "A pen in contact is lifted with an up."},
        {{MOVE, 1, 1, 10, PEN_FLAG_ERASER}, "The pen cannot turn over while down."},
        {{POINTER_FLAG_INCONTACT | POINTER_FLAG_UPDATE}, "A pen in contact must be in range."},
        {{UP | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT}, "A lifted pen is not in contact."},
        {{POINTER_FLAG_INRANGE}, "The pen record's flags name no pen phase."},
        {{POINTER_FLAG_DOWN | POINTER_FLAG_INRANGE}, "A pen goes down in contact."},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(inject(c.record)) << c.says;
        EXPECT_EQ(pen->last_error_message(), c.says);
        // A refusal must come before anything is written, or the tablet would be left with half of
        // a bad record.
        EXPECT_TRUE(sent().empty()) << c.says;
    }
    // Lifts the pen, so that the next record fails for the opposite reason.
    ASSERT_TRUE(inject({UP}));
    sent();
    EXPECT_FALSE(inject({MOVE, 1, 1, 10}));
    EXPECT_EQ(pen->last_error_message(), "The pen is not down, so it cannot move in contact.");

    // The checks below go from handle to count to record type, with one thing wrong at a time, so
    // each message can be tied to its cause.
    POINTER_TYPE_INFO info = record({DOWN});
    EXPECT_FALSE(pen->inject_synthetic_pointer_input(handle + 7, &info, 1));
    EXPECT_EQ(pen->last_error_message(), "The handle is invalid.");
    EXPECT_FALSE(pen->inject_synthetic_pointer_input(handle, &info, 2));
    EXPECT_EQ(pen->last_error_message(), "A pen takes one pointer record per injection.");
    info.type = PT_TOUCH;
    EXPECT_FALSE(pen->inject_synthetic_pointer_input(handle, &info, 1));
    EXPECT_EQ(pen->last_error_message(), "The record is not a pen record.");

    // Only a pen with a single pointer can be created, and 0 is the handle that means failure.
    EXPECT_EQ(pen->create_synthetic_pointer_device(PT_TOUCH, 1, POINTER_FEEDBACK_DEFAULT), 0u);
    EXPECT_EQ(pen->create_synthetic_pointer_device(PT_PEN, 2, POINTER_FEEDBACK_DEFAULT), 0u);
    kernel->open_error = ENOENT;
    EXPECT_EQ(pen->create_synthetic_pointer_device(PT_PEN, 1, POINTER_FEEDBACK_DEFAULT), 0u);
    // The device's own error text is passed on unchanged, so the caller learns which step failed.
    EXPECT_EQ(pen->last_error_message(), "cannot open /dev/uinput: No such file or directory");
}

TEST_F(UinputPenTest, ThePenIsLiftedBeforeTheTabletGoesAway) {
    // Tilt is given for x alone. ABS_TILT_Y stays at 0 throughout and so is missing from the
    // closing frame.
    ASSERT_TRUE(inject({DOWN, 5, 5, 700, PEN_FLAG_BARREL, PEN_MASK_PRESSURE | PEN_MASK_TILT_X, 20}));
    sent();
    auto& d = kernel->last();
    pen.reset();
    // The closing frame is the device's general one, with keys before axes, so its order differs
    // from an up record, where touch is released before the tool. Position 5,5 has no rest and is
    // left alone.
    EXPECT_EQ(d.take(), (std::vector<InputEvent>{key_event(BTN_TOOL_PEN, 0), key_event(BTN_TOUCH, 0),
                                                 key_event(BTN_STYLUS, 0), abs_event(ABS_PRESSURE, 0),
                                                 abs_event(ABS_TILT_X, 0), SYN}));
    EXPECT_TRUE(d.destroyed);
}

}  // namespace
}  // namespace vexmoro::platform
