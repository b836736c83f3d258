#pragma once
// The current operating-system back ends, one per service. The program uses the X11 back end
// when a display can be opened; tests install the recording back end (or their own).
#include <memory>

#include "platform/beep.hpp"
#include "platform/clipboard.hpp"
#include "platform/game_controller.hpp"
#include "platform/message_box.hpp"
#include "platform/notice.hpp"
#include "platform/pen_injection.hpp"
#include "platform/screens.hpp"
#include "platform/shell.hpp"
#include "platform/sleeper.hpp"
#include "platform/synthetic_input.hpp"
#include "platform/touch_injection.hpp"

namespace vexmoro::platform {

struct Services {
    std::shared_ptr<SyntheticInput> input;
    std::shared_ptr<Screens> screens;
    std::shared_ptr<TouchInjection> touch;
    std::shared_ptr<PenInjection> pen;
    std::shared_ptr<MessageBoxes> message_boxes;
    std::shared_ptr<Notices> notices;
    std::shared_ptr<Shell> shell;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<Beeper> beeper;
    std::shared_ptr<GameControllerBus> game_controller;
    std::shared_ptr<Sleeper> sleeper;
};

// The back ends in use. On first use: X11 when a display can be opened, otherwise a headless
// set that injects nothing (with one line on stderr). Touch, pen and game controller are the
// virtual devices of /dev/uinput when it can be opened for writing, otherwise the "unavailable"
// back ends (with one line on stderr that says why and how to fix it).
Services& current();

// For a process about to end without its stop sequence (it may run on any thread): releases the
// keys and buttons held on the display and presses none from then on, brings every virtual device
// to rest and removes it.
void let_go_of_held_input();

// Replaces the back ends (tests); returns the previous ones.
Services install(Services services);

// The back ends the program would choose for itself (X11 or headless), newly made.
Services make_default_services();

class KernelCalls;
// Sets the touch, pen and game controller back ends of `services` (whose screens are set) as
// above, reaching /dev/uinput through `kernel`.
void choose_virtual_devices(Services& services, const std::shared_ptr<KernelCalls>& kernel);

// Installs services for the lifetime of a scope and puts the previous ones back afterwards.
class ScopedServices {
public:
    explicit ScopedServices(Services services) : previous_(install(std::move(services))) {}
    ~ScopedServices() { install(std::move(previous_)); }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    Services previous_;
};

// Shortcuts to the current back ends.
inline SyntheticInput& input() { return *current().input; }
inline Screens& screens() { return *current().screens; }
inline TouchInjection& touch() { return *current().touch; }
inline PenInjection& pen() { return *current().pen; }
inline MessageBoxes& message_boxes() { return *current().message_boxes; }
inline Notices& notices() { return *current().notices; }
inline Shell& shell() { return *current().shell; }
inline Clipboard& clipboard() { return *current().clipboard; }
inline Beeper& beeper() { return *current().beeper; }
inline GameControllerBus& game_controller() { return *current().game_controller; }
inline Sleeper& sleeper() { return *current().sleeper; }

}  // namespace vexmoro::platform
