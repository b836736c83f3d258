#pragma once
// The real X11 back ends on a given display, for tests that check what reaches a window: input,
// screens and the clipboard on that display, programs started for real, message boxes on the
// console; touch, pen and game controller recorded. Pauses are real, or skipped when the test
// only looks at what arrives.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/platform.hpp"
#include "platform/process_shell.hpp"
#include "platform/recording_backend.hpp"
#include "platform/x11_backend.hpp"

namespace vexmoro::testing {

class TestSleeper : public platform::Sleeper {
public:
    explicit TestSleeper(bool real) : real_(real) {}
    void sleep(double seconds) override {
        if (real_ && seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }

private:
    bool real_;
};

// Empty services (input null) when the display cannot be opened.
inline platform::Services x11_services(const std::string& display, bool real_pauses) {
    auto connection = platform::X11Connection::open(display.c_str());
    if (!connection) return {};
    platform::Services s = platform::make_recording_services(std::make_shared<platform::RecordingBackend>());
    s.input = std::make_shared<platform::X11Input>(connection);
    s.screens = std::make_shared<platform::X11Screens>(connection);
    s.clipboard = std::make_shared<platform::X11Clipboard>(display.c_str());
    s.shell = std::make_shared<platform::ProcessShell>();
    s.message_boxes = std::make_shared<platform::ConsoleMessageBoxes>();
    s.sleeper = std::make_shared<TestSleeper>(real_pauses);
    return s;
}

}  // namespace vexmoro::testing
