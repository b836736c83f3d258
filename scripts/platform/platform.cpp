/*
 * Chooses, holds and swaps the process-wide set of back ends. The first call to current() builds
 * the set under a mutex: X11 services if a display opens, otherwise recording and console ones,
 * with the uinput devices chosen last because they need the screens. install() exchanges the set,
 * and let_go_of_held_input() releases what it holds without ever building one.
 */
#include "platform/platform.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/process_shell.hpp"
#include "platform/recording_backend.hpp"
#include "platform/uinput_device.hpp"
#include "platform/uinput_game_controller.hpp"
#include "platform/uinput_pen.hpp"
#include "platform/uinput_touch.hpp"
#include "platform/unavailable_backend.hpp"
#include "platform/x11_backend.hpp"
#include "platform/x11_notice.hpp"

namespace vexmoro::platform {
namespace {

// Guards g_services. It is not recursive, so nothing run while a set is being built may call
// current() or install().
std::mutex g_mutex;
// Null until first use and after a reset. No static destructor frees it, so it outlasts other
// static objects at exit.
Services* g_services = nullptr;

class ThreadSleeper : public Sleeper {
public:
    // Zero, negative and NaN durations return at once.
    void sleep(double seconds) override {
        if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
};

// Says why there is no display and what goes without one.
std::string no_display_line() {
    // An unset and an empty DISPLAY are reported alike.
    const char* name = std::getenv("DISPLAY");
    const std::string cause =
        name && *name ? "cannot open the display \"" + std::string(name) + "\"" : std::string("DISPLAY is not set");
    return "No X display (" + cause +
           "): no preview window and no mouse, key, screen or clipboard access; the program runs on without them "
           "(start it in an X or XWayland session to have them; Ctrl+C stops it)";
}

}  // namespace

// One probe decides for all three devices, so they are either all uinput or all unavailable.
// s.screens must be set beforehand, as touch and pen receive it here.
void choose_virtual_devices(Services& s, const std::shared_ptr<KernelCalls>& kernel) {
    UinputAccess access = probe_uinput(*kernel);
    if (access.usable) {
        s.touch = std::make_shared<UinputTouchInjection>(kernel, s.screens);
        s.pen = std::make_shared<UinputPenInjection>(kernel, s.screens);
        s.game_controller = std::make_shared<UinputGameControllerBus>(kernel);
        return;
    }
    std::fprintf(stderr, "Touch screen, pen and game controller are inactive: %s\n", access.reason.c_str());
    s.touch = std::make_shared<UnavailableTouchInjection>(access.reason);
    s.pen = std::make_shared<UnavailablePenInjection>(access.reason);
    s.game_controller = std::make_shared<UnavailableGameControllerBus>(access.reason);
}

Services make_default_services() {
    Services s;
    s.sleeper = std::make_shared<ThreadSleeper>();
    s.shell = std::make_shared<ProcessShell>();
    if (auto x11 = X11Connection::open()) {
        s.input = std::make_shared<X11Input>(x11);
        s.screens = std::make_shared<X11Screens>(x11);
        s.message_boxes = std::make_shared<ZenityMessageBoxes>();
        s.notices = std::make_shared<X11Notices>();
        s.clipboard = std::make_shared<X11Clipboard>();
        s.beeper = std::make_shared<X11Beeper>(x11);
    } else {
        std::fprintf(stderr, "%s\n", no_display_line().c_str());
        // Input, screens, clipboard and beeper share this one object.
        auto rec = std::make_shared<RecordingBackend>();
        rec->keep_journal = false;
        rec->keep_records = false;
        s.input = std::make_shared<RecordingInput>(rec);
        s.screens = std::make_shared<RecordingScreens>(rec);
        s.message_boxes = std::make_shared<ConsoleMessageBoxes>();
        s.notices = std::make_shared<ConsoleNotices>();
        s.clipboard = std::make_shared<RecordingClipboard>(rec);
        s.beeper = std::make_shared<RecordingBeeper>(rec);
    }
    choose_virtual_devices(s, std::make_shared<SystemKernelCalls>());
    return s;
}

Services& current() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_services) g_services = new Services(make_default_services());
    // The lock ends here, so the reference must not be kept across install(), which may overwrite
    // or delete the set.
    return *g_services;
}

Services install(Services services) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Services previous;
    if (g_services) previous = std::move(*g_services);
    // An empty input marks an empty set. ScopedServices relies on this: if nothing was installed
    // before it, it hands back an empty set and so resets to the defaults.
    if (!services.input) {
        // Nothing installed: the next use chooses the default back ends again.
        delete g_services;
        g_services = nullptr;
    } else if (g_services) {
        *g_services = std::move(services);
    } else {
        g_services = new Services(std::move(services));
    }
    return previous;
}

void let_go_of_held_input() {
    // The kernel's devices first: they never wait for a display that may not answer.
    UinputDevice::destroy_all();
    // A copy of the pointer keeps the back end alive if install() swaps the set meanwhile, and
    // lets let_go() run without holding the mutex.
    std::shared_ptr<SyntheticInput> input;
    {
        // Only back ends already made hold anything: none is made here.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_services) input = g_services->input;
    }
    if (input) input->let_go();
}

}  // namespace vexmoro::platform
