#pragma once
// The X11 back end: XTest for synthetic input, XRandR (or Xinerama) for monitors,
// _NET_WORKAREA for the work area, the CLIPBOARD selection for the clipboard, the keyboard
// bell for beeps. Desktop coordinates put the primary monitor's top-left corner at (0, 0), as
// the actions expect; the back end shifts them onto the X root window.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/beep.hpp"
#include "platform/clipboard.hpp"
#include "platform/screens.hpp"
#include "platform/service_base.hpp"
#include "platform/synthetic_input.hpp"

typedef struct _XDisplay Display;

namespace vexmoro::platform {

// One display connection shared by the X11 services; every use holds its lock.
class X11Connection {
public:
    // Opens the display named by DISPLAY; nullptr when none can be opened or XTest is missing.
    static std::shared_ptr<X11Connection> open(const char* display_name = nullptr);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    Display* display() const { return display_; }
    std::mutex& mutex() { return mutex_; }

    // Monitors in root-window coordinates (not shifted), primary flagged.
    std::vector<MonitorInfo> root_monitors();
    // The work area of the current desktop in root coordinates; empty when the window manager
    // publishes none.
    bool root_work_area(Rect& out);
    // Root coordinates of the primary monitor's top-left corner.
    Point primary_origin();

private:
    explicit X11Connection(Display* display) : display_(display) {}
    Display* display_;
    std::mutex mutex_;
};

template <class Interface>
using X11Service = BackedService<Interface, X11Connection>;

class X11Input : public X11Service<SyntheticInput> {
public:
    explicit X11Input(std::shared_ptr<X11Connection> connection);
    // Gives the keycodes it borrowed back their empty mapping.
    ~X11Input() override;
    unsigned send_input(std::span<const InputRecord> records) override;
    bool set_cursor_pos(int x, int y) override;
    std::optional<Point> get_cursor_pos() override;
    int16_t get_key_state(int vk) override;
    void let_go() override;

private:
    void send_mouse(const MouseInput& mi);
    // Sends one key or button event and keeps what it holds down; after let_go only releases go.
    void press_key(unsigned keycode, bool down);
    void press_button(unsigned button, bool down);
    void send_key(const KeyboardInput& ki);
    // The keycode that sends `keysym`. `unshifted`: only a key whose first level is the keysym
    // will do, so the symbol comes out as itself without a modifier.
    unsigned keycode_for(unsigned long keysym, bool unshifted);
    unsigned borrow_keycode(unsigned long keysym);
    void button_clicks(unsigned button, int clicks);

    std::set<unsigned> keys_down_;     // keycodes
    std::set<unsigned> buttons_down_;  // X button numbers
    bool let_go_ = false;
    int wheel_rest_ = 0;   // wheel amounts below one notch, carried to the next wheel input
    int hwheel_rest_ = 0;
    // Keycodes without symbols, borrowed for characters that no key types: each keeps the keysym
    // bound last, and the one used longest ago is bound anew, so a character typed again reuses
    // its binding. A binding younger than kRebindAge is not changed (the call waits instead): the
    // program that has the focus may not have read the key events sent with it yet.
    struct Borrowed {
        unsigned keycode;
        unsigned long keysym;
        uint64_t used;
        std::chrono::steady_clock::time_point when;
    };
    static constexpr std::chrono::milliseconds kRebindAge{250};
    std::vector<Borrowed> borrowed_;
    bool borrowed_scanned_ = false;
    uint64_t uses_ = 0;
    char16_t high_surrogate_ = 0;  // first half of a character beyond the basic plane
    Point origin_{0, 0};
};

class X11Screens : public X11Service<Screens> {
public:
    using BackedService::BackedService;
    std::vector<MonitorInfo> enum_display_monitors() override;
    int get_system_metrics(int index) override;
};

// Owns the CLIPBOARD selection from a thread of its own while it holds text.
class X11Clipboard : public Clipboard {
public:
    // Uses its own connection to the named display (DISPLAY when none is named).
    explicit X11Clipboard(const char* display_name = nullptr);
    ~X11Clipboard() override;
    bool open() override;
    bool empty() override;
    bool set_text(const std::string& utf8) override;
    void close() override;
    std::string get_text() override;
    std::string last_error_message() override;

private:
    void serve();
    bool take_ownership();
    void wake();  // makes the serving thread look at Xlib's queue (or stop) again

    std::mutex mutex_;
    Display* display_ = nullptr;  // the serving thread's own connection
    unsigned long window_ = 0;
    unsigned long clipboard_ = 0, targets_ = 0, utf8_ = 0, text_atom_ = 0;  // atoms
    std::string text_;
    bool owner_ = false;
    bool is_open_ = false;
    std::string last_error_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    int wake_[2] = {-1, -1};
};

class X11Beeper : public X11Service<Beeper> {
public:
    using BackedService::BackedService;
    bool beep(uint32_t frequency_hz, uint32_t duration_ms) override;
};

}  // namespace vexmoro::platform
