// The virtual devices through the real /dev/uinput: each is created, fed, and read back from its
// own event node. Skips, saying why, where /dev/uinput cannot be opened for writing or the
// event node cannot be read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/fake_uinput.hpp"
#include "platform/recording_backend.hpp"
#include "platform/uinput_device.hpp"
#include "platform/uinput_game_controller.hpp"
#include "platform/uinput_pen.hpp"
#include "platform/uinput_touch.hpp"

namespace vexmoro::platform {
namespace {

namespace fs = std::filesystem;
using Events = std::vector<InputEvent>;

using testing::SYN;

// Reads a device's events from its node under /dev/input.
class EventNode {
public:
    // Waits up to three seconds for the node of the device named `sysname` in sysfs.
    explicit EventNode(const std::string& sysname) {
        const fs::path sys = fs::path("/sys/devices/virtual/input") / sysname;
        // 300 tries with 10 ms between them make the three seconds. The node shows up some time
        // after the device is created, so a first failure is not final, and the loop ends once a
        // descriptor is held.
        for (int i = 0; i < 300 && fd_ < 0; ++i) {
            // With an error code the iterator does not throw: a directory that does not exist yet
            // yields no entries and simply costs one try.
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(sys, ec)) {
                const std::string name = entry.path().filename().string();
                // The directory also holds the device's attributes; the event node's entry is the
                // one whose name starts with "event".
                if (name.rfind("event", 0) != 0) continue;
                path_ = "/dev/input/" + name;
                fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                // errno is kept at once, because later calls may overwrite it before why_not() is
                // asked.
                error_ = fd_ < 0 ? errno : 0;
                // Taken for this reader alone, so that the desktop never sees the test's touches.
                if (fd_ >= 0 && ::ioctl(fd_, EVIOCGRAB, 1) < 0) {
                    error_ = errno;
                    grab_failed_ = true;
                    ::close(fd_);
                    // A node that cannot be grabbed counts as not opened, so the loop tries again
                    // and ok() stays false if no later try succeeds.
                    fd_ = -1;
                }
            }
            if (fd_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~EventNode() {
        // Closing the descriptor also gives up the grab.
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // Meant for when ok() is false. An empty path means that no node was found; otherwise the last
    // error tells about the grab or the open.
    std::string why_not() const {
        if (path_.empty()) return "no event node appeared in sysfs";
        if (grab_failed_) return path_ + " cannot be taken for the test alone (" + errno_text(error_) + ")";
        return path_ + " cannot be read (" + errno_text(error_) + "); is udev running, and may this user read it?";
    }
    int fd() const { return fd_; }

    // The events of the next `frames` frames, without time stamps; fewer when none come for a second.
    Events read(int frames) {
        Events out;
        while (frames > 0) {
            pollfd p{fd_, POLLIN, 0};
            // The one-second limit applies to each event, not to the whole call. When it runs out,
            // the shorter list is returned, so a missing event shows as a failed comparison and
            // the test does not hang.
            if (::poll(&p, 1, 1000) <= 0) break;
            input_event e;
            ssize_t n = ::read(fd_, &e, sizeof e);
            if (n != static_cast<ssize_t>(sizeof e)) break;
            out.push_back({e.type, e.code, e.value});
            // The code is checked as well as the type, because EV_SYN has other codes, such as
            // SYN_DROPPED, that do not end a frame.
            if (e.type == EV_SYN && e.code == SYN_REPORT) --frames;
        }
        return out;
    }

private:
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
    bool grab_failed_ = false;
};

// The kernel announces a touch's slot only when it differs from the last one announced, so
// streams are compared without slot events (the slots are checked through the node's state).
Events without_slots(Events events) {
    std::erase_if(events, [](const InputEvent& e) { return e.type == EV_ABS && e.code == ABS_MT_SLOT; });
    return events;
}

class UinputLiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        UinputAccess access = probe_uinput(*kernel);
        // Skipping in SetUp keeps the test body from running, so a machine without access reports
        // a skip and not a failure.
        if (!access.usable) GTEST_SKIP() << "no live test of the virtual devices here: " << access.reason;
        // A screen of 1920 by 1080 with its origin at 0,0 makes pixel positions and axis values
        // the same numbers, so the expected events can be read straight from the injected points.
        rec->metric_overrides[SM_XVIRTUALSCREEN] = 0;
        rec->metric_overrides[SM_YVIRTUALSCREEN] = 0;
        rec->metric_overrides[SM_CXVIRTUALSCREEN] = 1920;
        rec->metric_overrides[SM_CYVIRTUALSCREEN] = 1080;
    }
    // Returns null when there is no device, and SKIP_UNLESS_READABLE accepts that null.
    std::unique_ptr<EventNode> node_of(UinputDevice* device) {
        EXPECT_TRUE(device);
        if (!device) return nullptr;
        const std::string sysname = device->sysname();
        EXPECT_FALSE(sysname.empty());
        return std::make_unique<EventNode>(sysname);
    }

    std::shared_ptr<KernelCalls> kernel = std::make_shared<SystemKernelCalls>();
    std::shared_ptr<RecordingBackend> rec = std::make_shared<RecordingBackend>();
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test go on.
#define SKIP_UNLESS_READABLE(node) \
    if (!(node) || !(node)->ok()) GTEST_SKIP() << "cannot read the device back: " << ((node) ? (node)->why_not() : "")

POINTER_TOUCH_INFO contact(uint32_t id, int32_t flags, int32_t x, int32_t y) {
    POINTER_TOUCH_INFO c;
    c.pointerInfo.pointerType = PT_TOUCH;
    c.pointerInfo.pointerId = id;
    c.pointerInfo.pointerFlags = flags;
    c.pointerInfo.ptPixelLocation = {x, y};
    return c;
}

TEST_F(UinputLiveTest, TouchScreen) {
    UinputTouchInjection touch(kernel, std::make_shared<RecordingScreens>(rec));
    ASSERT_TRUE(touch.initialize_touch_injection(3, TOUCH_FEEDBACK_DEFAULT)) << touch.last_error_message();
    // The node is opened before anything is injected, because an event node delivers only what
    // happens after it was opened. The frames then wait there until they are read.
    auto node = node_of(touch.device());
    SKIP_UNLESS_READABLE(node);
    char name[80] = {};
    ASSERT_GE(::ioctl(node->fd(), EVIOCGNAME(sizeof name), name), 0);
    EXPECT_STREQ(name, "Vexmoro touch screen");

    const int32_t down = POINTER_FLAG_DOWN | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
    const int32_t move = POINTER_FLAG_UPDATE | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
    std::vector<POINTER_TOUCH_INFO> frame{contact(0, down, 100, 200)};
    ASSERT_TRUE(touch.inject_touch_input(1, frame.data()));
    // Contact 0 moves while contact 1 comes down, so one frame has to update one slot and fill
    // another.
    frame = {contact(0, move, 110, 205), contact(1, down, 300, 400)};
    ASSERT_TRUE(touch.inject_touch_input(2, frame.data()));

    // Both contacts stand in their slots.
    struct {
        // The kernel reads the wanted code from the first word and fills in one value per slot
        // behind it. The device has three slots, so the array has room to spare.
        uint32_t code = ABS_MT_TRACKING_ID;
        int32_t values[10];
    } slots;
    ASSERT_GE(::ioctl(node->fd(), EVIOCGMTSLOTS(sizeof slots), &slots), 0);
    // A slot in use holds a tracking id of 0 or more, an empty one -1. Ids rise from contact to
    // contact, so the second is larger than the first.
    EXPECT_GE(slots.values[0], 0);
    EXPECT_GT(slots.values[1], slots.values[0]);
    EXPECT_EQ(slots.values[2], -1);

    // Lifted only after the slots were queried, since they would read -1 afterwards. The 0,0
    // positions are not sent: the last expected frame has no coordinates.
    frame = {contact(0, POINTER_FLAG_UP, 0, 0), contact(1, POINTER_FLAG_UP, 0, 0)};
    ASSERT_TRUE(touch.inject_touch_input(2, frame.data()));
    // The touch code chooses the ids itself, so the expected stream takes them from the queried
    // state and not from fixed numbers.
    const int32_t first = slots.values[0], second = slots.values[1];
    // ABS_X and ABS_Y follow contact 0 alone, so they go to 110,205 and not to 300,400. BTN_TOUCH
    // changes with the first contact down and the last one up, which is why the middle frame has
    // none.
    EXPECT_EQ(without_slots(node->read(3)),
              (Events{{EV_ABS, ABS_MT_TRACKING_ID, first}, {EV_ABS, ABS_MT_POSITION_X, 100},
                      {EV_ABS, ABS_MT_POSITION_Y, 200}, {EV_ABS, ABS_X, 100}, {EV_ABS, ABS_Y, 200},
                      {EV_KEY, BTN_TOUCH, 1}, SYN,
                      {EV_ABS, ABS_MT_POSITION_X, 110}, {EV_ABS, ABS_MT_POSITION_Y, 205},
                      {EV_ABS, ABS_MT_TRACKING_ID, second}, {EV_ABS, ABS_MT_POSITION_X, 300},
                      {EV_ABS, ABS_MT_POSITION_Y, 400}, {EV_ABS, ABS_X, 110}, {EV_ABS, ABS_Y, 205}, SYN,
                      {EV_ABS, ABS_MT_TRACKING_ID, -1}, {EV_ABS, ABS_MT_TRACKING_ID, -1}, {EV_KEY, BTN_TOUCH, 0},
                      SYN}));
}

TEST_F(UinputLiveTest, PenTablet) {
    UinputPenInjection pen(kernel, std::make_shared<RecordingScreens>(rec));
    PointerDeviceHandle handle = pen.create_synthetic_pointer_device(PT_PEN, 1, POINTER_FEEDBACK_DEFAULT);
    ASSERT_NE(handle, 0u) << pen.last_error_message();
    auto node = node_of(pen.device(handle));
    SKIP_UNLESS_READABLE(node);

    // Sends one pen record with its pressure marked as given, and returns what the injection
    // answered.
    auto inject = [&](int32_t flags, int32_t x, int32_t y, uint32_t pressure) {
        POINTER_TYPE_INFO info;
        info.type = PT_PEN;
        POINTER_PEN_INFO& p = info.DUMMYUNIONNAME.penInfo;
        // The whole record is assigned first, so fields not set below have their defaults and not
        // leftovers of the union.
        p = POINTER_PEN_INFO{};
        p.pointerInfo.pointerType = PT_PEN;
        p.pointerInfo.pointerFlags = flags;
        p.pointerInfo.ptPixelLocation = {x, y};
        p.penMask = PEN_MASK_PRESSURE;
        p.pressure = pressure;
        return pen.inject_synthetic_pointer_input(handle, &info, 1);
    };
    ASSERT_TRUE(inject(POINTER_FLAG_UPDATE | POINTER_FLAG_INRANGE, 10, 20, 0));
    ASSERT_TRUE(inject(POINTER_FLAG_DOWN | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT, 10, 20, 500));
    ASSERT_TRUE(inject(POINTER_FLAG_UPDATE | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT, 15, 25, 800));
    ASSERT_TRUE(inject(POINTER_FLAG_UP, 15, 25, 800));
    // Values that did not change are missing: the second frame repeats position 10,20 and so
    // carries only pressure and touch. The up passes 800, yet the pressure goes to 0, because a
    // pen that has left presses on nothing.
    EXPECT_EQ(node->read(4), (Events{{EV_ABS, ABS_X, 10}, {EV_ABS, ABS_Y, 20}, {EV_KEY, BTN_TOOL_PEN, 1}, SYN,
                           {EV_ABS, ABS_PRESSURE, 500}, {EV_KEY, BTN_TOUCH, 1}, SYN,
                           {EV_ABS, ABS_X, 15}, {EV_ABS, ABS_Y, 25}, {EV_ABS, ABS_PRESSURE, 800}, SYN,
                           {EV_KEY, BTN_TOUCH, 0}, {EV_ABS, ABS_PRESSURE, 0}, {EV_KEY, BTN_TOOL_PEN, 0}, SYN}));
}

TEST_F(UinputLiveTest, GameController) {
    UinputGameControllerBus bus(kernel);
    ASSERT_EQ(bus.connect(), VigemError::VIGEM_ERROR_NONE);
    GamepadTarget target = bus.target_x360_alloc();
    ASSERT_EQ(bus.target_add(target), VigemError::VIGEM_ERROR_NONE);
    // Opened before the report is sent, for the same reason as with the touch screen.
    auto node = node_of(bus.device(target));
    SKIP_UNLESS_READABLE(node);
    input_id id{};
    ASSERT_GE(::ioctl(node->fd(), EVIOCGID, &id), 0);
    EXPECT_EQ(id.vendor, 0x045e);
    EXPECT_EQ(id.product, 0x028e);

    XusbReport report;
    // One button bit becomes the key BTN_SOUTH, the other the axis value -1 on ABS_HAT0X.
    report.wButtons = XUSB_GAMEPAD_A | XUSB_GAMEPAD_DPAD_LEFT;
    report.sThumbLX = 32767;
    // The y axis is turned round and held to its range, so -32768 arrives as 32767.
    report.sThumbLY = -32768;
    report.bRightTrigger = 255;
    ASSERT_EQ(bus.target_x360_update(target, report), VigemError::VIGEM_ERROR_NONE);
    // Removed while busy: released and centred before it goes.
    ASSERT_EQ(bus.target_remove(target), VigemError::VIGEM_ERROR_NONE);
    EXPECT_EQ(node->read(2), (Events{{EV_KEY, BTN_SOUTH, 1}, {EV_ABS, ABS_HAT0X, -1}, {EV_ABS, ABS_X, 32767},
                                     {EV_ABS, ABS_Y, 32767}, {EV_ABS, ABS_RZ, 255}, SYN,
                                     {EV_KEY, BTN_SOUTH, 0}, {EV_ABS, ABS_X, 0}, {EV_ABS, ABS_Y, 0},
                                     {EV_ABS, ABS_RZ, 0}, {EV_ABS, ABS_HAT0X, 0}, SYN}));
}

}  // namespace
}  // namespace vexmoro::platform
