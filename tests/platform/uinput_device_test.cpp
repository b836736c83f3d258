// The virtual input device through a stand-in for /dev/uinput: what it declares, how frames go
// out, and how it comes to rest before it goes away, also when the process exits.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.hpp"
#include "platform/recording_backend.hpp"
#include "platform/uinput_device.hpp"
#include "platform/uinput_game_controller.hpp"
#include "platform/uinput_pen.hpp"
#include "platform/uinput_touch.hpp"
#include "platform/unavailable_backend.hpp"
#include "platform/fake_uinput.hpp"

namespace vexmoro::platform {
namespace {

using testing::abs_event;
using testing::FakeUinput;
using testing::key_event;
using testing::SYN;

// A small device with one example of each kind the tests need: two keys, a position, two axes with
// a rest, and the two multi-touch axes. The last field of an axis row is its rest. ABS_PRESSURE
// and ABS_HAT0X give 0 and are put back to it before the device goes, while ABS_X gives none and
// keeps its position.
DeviceDescription small_description() {
    DeviceDescription d;
    d.name = "test device";
    d.bustype = BUS_VIRTUAL;
    d.vendor = 0x1234;
    d.product = 0x5678;
    d.version = 3;
    d.properties = {INPUT_PROP_DIRECT};
    d.keys = {BTN_TOUCH, BTN_STYLUS};
    // Code, minimum and maximum come first, and the sixth field is the resolution, here 4.
    // ABS_MT_SLOT runs from 0 to 2, which makes three slots, so a test can use the first and the
    // last and leave the middle one untouched.
    d.axes = {{ABS_X, 0, 99, 0, 0, 4, {}},
              {ABS_PRESSURE, 0, 1024, 0, 0, 0, 0},
              {ABS_HAT0X, -1, 1, 0, 0, 0, 0},
              {ABS_MT_SLOT, 0, 2, 0, 0, 0, {}},
              {ABS_MT_TRACKING_ID, 0, 65535, 0, 0, 0, {}}};
    return d;
}

// An ASSERT cannot stand in a function that returns a value, so a failed creation is reported here
// with its error text and the null pointer is still handed back.
std::unique_ptr<UinputDevice> make(const std::shared_ptr<FakeUinput>& kernel) {
    std::string error;
    auto device = UinputDevice::create(kernel, small_description(), &error);
    EXPECT_TRUE(device) << error;
    return device;
}

TEST(UinputAccess, SaysWhyAndHowToFix) {
    struct Case {
        int error;
        bool usable;
        std::vector<std::string> says;
    };
    // The strings are fragments looked for in the reason, not the whole text. EACCES and EPERM
    // both count as a lack of permission. EBUSY stands for an error without advice of its own,
    // where the system's error text has to show up in the reason.
    const Case cases[] = {
        {0, true, {}},
        {ENOENT, false, {"/dev/uinput does not exist", "sudo modprobe uinput"}},
        {ENXIO, false, {"no driver", "sudo modprobe uinput"}},
        {EACCES, false, {"no permission to write /dev/uinput", "udev rule", "input group", "README"}},
        {EPERM, false, {"no permission"}},
        {EBUSY, false, {"cannot be opened", "busy"}},
    };
    for (const auto& c : cases) {
        FakeUinput kernel;
        kernel.open_error = c.error;
        UinputAccess access = probe_uinput(kernel);
        EXPECT_EQ(access.usable, c.usable) << c.error;
        for (const auto& part : c.says) EXPECT_NE(access.reason.find(part), std::string::npos) << access.reason;
        // With a usable device node the open went through, so there is a record of it to look at.
        if (c.usable) {
            ASSERT_EQ(kernel.devices.size(), 1u);
            EXPECT_EQ(kernel.last().path, "/dev/uinput");
            // The mask keeps the access mode and drops the other open flags, which the test of the
            // device's creation compares in full.
            EXPECT_EQ(kernel.last().flags & O_ACCMODE, O_WRONLY);
            EXPECT_TRUE(kernel.last().closed);
            EXPECT_FALSE(kernel.last().created);  // looking creates no device
        }
    }
}

TEST(ChooseVirtualDevices, UinputWhenWritableOtherwiseUnavailableWithTheReason) {
    auto rec = std::make_shared<RecordingBackend>();
    {
        Services s;
        s.screens = std::make_shared<RecordingScreens>(rec);
        auto kernel = std::make_shared<FakeUinput>();
        // The function picks implementations behind the service interfaces, so the casts below are
        // how the test sees which ones were picked.
        choose_virtual_devices(s, kernel);
        EXPECT_TRUE(std::dynamic_pointer_cast<UinputTouchInjection>(s.touch));
        EXPECT_TRUE(std::dynamic_pointer_cast<UinputPenInjection>(s.pen));
        EXPECT_TRUE(std::dynamic_pointer_cast<UinputGameControllerBus>(s.game_controller));
        EXPECT_TRUE(s.game_controller->available());
        EXPECT_EQ(kernel->devices.size(), 1u);  // the probe only: devices come with first use
    }
    {
        Services s;
        s.screens = std::make_shared<RecordingScreens>(rec);
        auto kernel = std::make_shared<FakeUinput>();
        kernel->open_error = EACCES;
        ::testing::internal::CaptureStderr();
        choose_virtual_devices(s, kernel);
        std::string err = ::testing::internal::GetCapturedStderr();
        // The probe's reason has to reach the log behind a sentence naming what is inactive, or a
        // user would see dead devices and no cause.
        EXPECT_NE(err.find("Touch screen, pen and game controller are inactive: no permission to write /dev/uinput"),
                  std::string::npos)
            << err;
        ASSERT_TRUE(std::dynamic_pointer_cast<UnavailableTouchInjection>(s.touch));
        EXPECT_FALSE(s.touch->initialize_touch_injection(3, TOUCH_FEEDBACK_DEFAULT));
        EXPECT_NE(s.touch->last_error_message().find("no permission"), std::string::npos);
        // No pen method was called before this, so the reason has to be there from the start and
        // not only after a failed call.
        EXPECT_NE(s.pen->last_error_message().find("no permission"), std::string::npos);
        EXPECT_FALSE(s.game_controller->available());
    }
}

TEST(UinputDevice, DeclaresItsDescriptionAndCreatesTheDevice) {
    auto kernel = std::make_shared<FakeUinput>();
    auto device = make(kernel);
    const auto& d = kernel->last();
    EXPECT_EQ(d.flags, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // EV_SYN is not among the declared types although each frame ends with it: the kernel's input
    // core enables it for a device by itself.
    EXPECT_EQ(d.event_types, (std::set<unsigned>{EV_KEY, EV_ABS}));
    EXPECT_EQ(d.properties, (std::set<unsigned>{INPUT_PROP_DIRECT}));
    EXPECT_EQ(d.keys, (std::set<unsigned>{BTN_TOUCH, BTN_STYLUS}));
    EXPECT_EQ(d.axes, (std::set<unsigned>{ABS_X, ABS_PRESSURE, ABS_HAT0X, ABS_MT_SLOT, ABS_MT_TRACKING_ID}));
    EXPECT_EQ(d.absinfo.at(ABS_X).maximum, 99);
    EXPECT_EQ(d.absinfo.at(ABS_X).resolution, 4);
    EXPECT_EQ(d.absinfo.at(ABS_HAT0X).minimum, -1);
    EXPECT_EQ(d.absinfo.at(ABS_MT_SLOT).maximum, 2);
    EXPECT_EQ(d.name(), "test device");
    EXPECT_EQ(d.setup.id.bustype, BUS_VIRTUAL);
    EXPECT_EQ(d.setup.id.vendor, 0x1234);
    EXPECT_EQ(d.setup.id.product, 0x5678);
    EXPECT_EQ(d.setup.id.version, 3);
    EXPECT_TRUE(d.created);
    // This name is nowhere in the description. It comes from the kernel side, and the live tests
    // use it to find the device in sysfs.
    EXPECT_EQ(device->sysname(), "input99");
}

TEST(UinputDevice, AFailedStepClosesTheFileAndNamesTheStep) {
    struct Case {
        unsigned long request;
        int open_error;
        std::string says;
    };
    // The second row spells out the whole message: device name, step in brackets, system error.
    // The later rows check the step alone. In the first row the request is 0 and the open itself
    // fails, so no device name appears in the text.
    const Case cases[] = {
        {0, EACCES, "cannot open /dev/uinput: Permission denied"},
        {UI_SET_EVBIT, 0, "cannot create the device \"test device\" (event types): Invalid argument"},
        {UI_SET_PROPBIT, 0, "(properties)"},
        {UI_SET_KEYBIT, 0, "(keys)"},
        {UI_ABS_SETUP, 0, "(axes)"},
        {UI_DEV_SETUP, 0, "(identity)"},
        {UI_DEV_CREATE, 0, "(creation)"},
    };
    for (const auto& c : cases) {
        auto kernel = std::make_shared<FakeUinput>();
        kernel->failing_ioctl = c.request;
        kernel->open_error = c.open_error;
        std::string error;
        EXPECT_FALSE(UinputDevice::create(kernel, small_description(), &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // After a failed open there is no descriptor to close. In the other rows the file was open
        // when the step failed, so create() has to close it before it returns null.
        if (!c.open_error) {
            EXPECT_TRUE(kernel->last().closed);
            EXPECT_FALSE(kernel->last().created);
        }
    }
}

TEST(UinputDevice, SendsOneFrameOfChangesPerWrite) {
    auto kernel = std::make_shared<FakeUinput>();
    auto device = make(kernel);
    auto& d = kernel->last();
    std::string error;
    // BTN_TOUCH goes from 0 to 1 and ABS_X from 0 to 5, so two of the three events go out,
    // followed by one SYN.
    const InputEvent first[] = {key_event(BTN_TOUCH, 1), abs_event(ABS_X, 5), abs_event(ABS_PRESSURE, 0)};
    ASSERT_TRUE(device->send(first, &error));
    // The pressure stands at 0 already, so it is left out.
    EXPECT_EQ(d.take(), (std::vector<InputEvent>{key_event(BTN_TOUCH, 1), abs_event(ABS_X, 5), SYN}));
    // Two changes and the SYN share one write, so a frame reaches the kernel whole.
    EXPECT_EQ(d.writes, 1);

    // Nothing changed: nothing is written, and that is no failure.
    ASSERT_TRUE(device->send(first, &error));
    EXPECT_EQ(d.writes, 1);

    // A value set twice in one frame is compared with the frame's own earlier value; the
    // multi-touch values are per slot and always go out.
    const InputEvent second[] = {abs_event(ABS_X, 6), abs_event(ABS_X, 5), abs_event(ABS_MT_SLOT, 0),
                                 abs_event(ABS_MT_TRACKING_ID, 7), key_event(BTN_TOUCH, 1)};
    ASSERT_TRUE(device->send(second, &error));
    EXPECT_EQ(d.take(), (std::vector<InputEvent>{abs_event(ABS_X, 6), abs_event(ABS_X, 5), abs_event(ABS_MT_SLOT, 0),
                                                 abs_event(ABS_MT_TRACKING_ID, 7), SYN}));
}

TEST(UinputDevice, AFrameThatWasNotWrittenIsNotTakenAsSent) {
    auto kernel = std::make_shared<FakeUinput>();
    auto device = make(kernel);
    // The error stays in force until it is set back to 0, so the same press can be tried under
    // both conditions.
    kernel->write_error = EIO;
    std::string error;
    const InputEvent press[] = {key_event(BTN_STYLUS, 1)};
    EXPECT_FALSE(device->send(press, &error));
    EXPECT_EQ(error, "Input/output error");
    kernel->write_error = 0;
    // Had the failed press been noted as sent, this one would look unchanged and be dropped, and
    // the key would never go down.
    ASSERT_TRUE(device->send(press, &error));
    EXPECT_EQ(kernel->last().take(), (std::vector<InputEvent>{key_event(BTN_STYLUS, 1), SYN}));
}

TEST(UinputDevice, ComesToRestBeforeItIsDestroyed) {
    auto kernel = std::make_shared<FakeUinput>();
    auto device = make(kernel);
    auto& d = kernel->last();
    std::string error;
    // Slots 0 and 2 get a contact and slot 1 gets none, so the closing frame must lift two slots
    // and leave the middle one out.
    const InputEvent busy[] = {abs_event(ABS_MT_SLOT, 0), abs_event(ABS_MT_TRACKING_ID, 1),
                               abs_event(ABS_MT_SLOT, 2), abs_event(ABS_MT_TRACKING_ID, 2),
                               key_event(BTN_TOUCH, 1),   key_event(BTN_STYLUS, 1),
                               abs_event(ABS_X, 50),      abs_event(ABS_PRESSURE, 700),
                               abs_event(ABS_HAT0X, -1)};
    ASSERT_TRUE(device->send(busy, &error));
    // Empties the record, so that what is taken after the reset is the closing frame alone.
    d.take();
    device.reset();
    // Every contact lifted, every key released, every axis with a rest back at it; positions stay.
    EXPECT_EQ(d.take(), (std::vector<InputEvent>{abs_event(ABS_MT_SLOT, 0), abs_event(ABS_MT_TRACKING_ID, -1),
                                                 abs_event(ABS_MT_SLOT, 2), abs_event(ABS_MT_TRACKING_ID, -1),
                                                 key_event(BTN_TOUCH, 0), key_event(BTN_STYLUS, 0),
                                                 abs_event(ABS_PRESSURE, 0), abs_event(ABS_HAT0X, 0), SYN}));
    EXPECT_TRUE(d.destroyed);
    EXPECT_TRUE(d.closed);
}

TEST(UinputDevice, ADeviceAtRestIsDestroyedWithoutAFrameAndThenRefusesFrames) {
    auto kernel = std::make_shared<FakeUinput>();
    auto device = make(kernel);
    device->destroy();
    // No value ever left its rest, so there is nothing to undo and not even a lone SYN is written.
    EXPECT_TRUE(kernel->last().events.empty());
    EXPECT_TRUE(kernel->last().destroyed);
    EXPECT_TRUE(device->destroyed());
    std::string error;
    const InputEvent press[] = {key_event(BTN_TOUCH, 1)};
    EXPECT_FALSE(device->send(press, &error));
    EXPECT_EQ(error, "the device is gone");
    device->destroy();  // once only
    EXPECT_EQ(kernel->last().events.size(), 0u);
}

// Writes what reaches the kernel to a file, so that a process that ended can be examined.
class JournalUinput : public FakeUinput {
public:
    explicit JournalUinput(const std::string& path) : file_(std::fopen(path.c_str(), "w")) {}
    int ioctl(int fd, unsigned long request, void* argument) override {
        // Noted before the call is passed on, so the line's place in the file shows whether the
        // closing frame came first.
        if (request == UI_DEV_DESTROY) line("destroy");
        return FakeUinput::ioctl(fd, request, argument);
    }
    long write(int fd, const void* data, std::size_t size) override {
        const auto* events = static_cast<const input_event*>(data);
        // One write carries a whole frame, so it is split into one line per event: type, code and
        // value.
        for (std::size_t i = 0; i < size / sizeof(input_event); ++i)
            line(std::to_string(events[i].type) + " " + std::to_string(events[i].code) + " " +
                 std::to_string(events[i].value));
        return FakeUinput::write(fd, data, size);
    }

private:
    void line(const std::string& text) {
        std::fprintf(file_, "%s\n", text.c_str());
        // Flushed line by line, so the journal does not depend on when the ending process closes
        // its streams.
        std::fflush(file_);
    }
    std::FILE* file_;
};

TEST(UinputDeviceDeathTest, AProgramThatStopsOnAnErrorLeavesItsDevicesAtRest) {
    // The path is fixed before the child process is forked, so the child writes the file that the
    // parent reads. The process id keeps parallel test runs apart.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("uinput_exit_" + std::to_string(::getpid()) + ".txt"))
                                 .string();
    // The program's way out after an error: main returns a failure, and the process exits.
    auto stop_on_error = [&] {
        auto kernel = std::make_shared<JournalUinput>(path);
        std::string error;
        // release() gives up ownership, so no destructor will bring this device to rest. That has
        // to happen during the exit itself.
        UinputDevice* device = UinputDevice::create(kernel, small_description(), &error).release();
        const InputEvent busy[] = {key_event(BTN_STYLUS, 1), abs_event(ABS_HAT0X, 1)};
        device->send(busy, &error);
        // std::exit runs the exit handlers and destroys static objects but does not unwind local
        // variables, which is why the closing frame cannot come from a destructor in this scope.
        std::exit(1);
    };
    EXPECT_EXIT(stop_on_error(), ::testing::ExitedWithCode(1), "");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(path);
    // Type 1 is EV_KEY with code 331 for BTN_STYLUS, type 3 is EV_ABS with code 16 for ABS_HAT0X,
    // and 0 0 0 is the SYN. The order counts: the rest has to be written before the device is
    // destroyed.
    EXPECT_EQ(text.str(),
              "1 331 1\n3 16 1\n0 0 0\n"   // the frame sent
              "1 331 0\n3 16 0\n0 0 0\n"   // at exit: released and centred
              "destroy\n");
}

}  // namespace
}  // namespace vexmoro::platform
