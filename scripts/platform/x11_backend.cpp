/*
 * Serves input, screen queries and the beep from one X display. The services share a connection
 * and take its mutex in their public calls; the connection's own methods and the input helpers
 * expect it to be held, and locking again there would deadlock. Callers use desktop coordinates
 * with the origin at the primary monitor's corner, while X counts from the root window's corner,
 * so positions are shifted on the way in and out. Input records go one by one through the mouse or
 * key path, which notes what is held down so that it can be released at the end.
 */
#include "platform/x11_backend.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/key_table.hpp"

namespace vexmoro::platform {

using Lock = std::lock_guard<std::mutex>;

// ---------------------------------------------------------------- connection

std::shared_ptr<X11Connection> X11Connection::open(const char* display_name) {
    // Every use of a connection holds its own lock, so Xlib's thread support is not needed (and
    // turning it on after the preview window's toolkit opened its display would be unsafe).
    Display* d = XOpenDisplay(display_name);
    if (!d) return nullptr;
    int ev, err, major, minor;
    // Input is faked through XTest, so a display without it is refused here. The display is closed
    // by hand because no connection object owns it yet.
    if (!XTestQueryExtension(d, &ev, &err, &major, &minor)) {
        XCloseDisplay(d);
        return nullptr;
    }
    return std::shared_ptr<X11Connection>(new X11Connection(d));
}

X11Connection::~X11Connection() {
    if (display_) XCloseDisplay(display_);
}

// Asks RandR first, then Xinerama, and at last takes the whole screen as one monitor. The result
// therefore has at least one entry and a primary, which callers rely on. Coordinates are those of
// the root window.
std::vector<MonitorInfo> X11Connection::root_monitors() {
    std::vector<MonitorInfo> out;
    Window root = DefaultRootWindow(display_);
    int ev, err;
    if (XRRQueryExtension(display_, &ev, &err)) {
        int n = 0;
        XRRMonitorInfo* mons = XRRGetMonitors(display_, root, True, &n);
        for (int i = 0; i < n; ++i) {
            MonitorInfo m;
            m.monitor = {mons[i].x, mons[i].y, mons[i].x + mons[i].width, mons[i].y + mons[i].height};
            m.work = m.monitor;
            m.primary = mons[i].primary;
            if (char* name = mons[i].name ? XGetAtomName(display_, mons[i].name) : nullptr) {
                m.name = name;
                XFree(name);
            }
            out.push_back(m);
        }
        if (mons) XRRFreeMonitors(mons);
    }
    if (out.empty() && XineramaIsActive(display_)) {
        int n = 0;
        XineramaScreenInfo* screens = XineramaQueryScreens(display_, &n);
        for (int i = 0; i < n; ++i) {
            MonitorInfo m;
            m.monitor = {screens[i].x_org, screens[i].y_org, screens[i].x_org + screens[i].width,
                         screens[i].y_org + screens[i].height};
            m.work = m.monitor;
            m.primary = (i == 0);
            out.push_back(m);
        }
        if (screens) XFree(screens);
    }
    if (out.empty()) {
        int s = DefaultScreen(display_);
        MonitorInfo m;
        m.monitor = {0, 0, DisplayWidth(display_, s), DisplayHeight(display_, s)};
        m.work = m.monitor;
        m.primary = true;
        out.push_back(m);
    }
    if (std::none_of(out.begin(), out.end(), [](const MonitorInfo& m) { return m.primary; }))
        out.front().primary = true;
    Rect area;
    if (root_work_area(area)) {
        // One work area covers the whole root window under X11: each monitor's share of it.
        for (auto& m : out) {
            // A monitor from 1920,0 to 3840,1080 and an area from 0,30 to 3840,1080 give a work
            // area from 1920,30 to 3840,1080. Without an overlap the monitor keeps its full
            // rectangle.
            Rect w{std::max(m.monitor.left, area.left), std::max(m.monitor.top, area.top),
                   std::min(m.monitor.right, area.right), std::min(m.monitor.bottom, area.bottom)};
            if (w.right > w.left && w.bottom > w.top) m.work = w;
        }
    }
    return out;
}

bool X11Connection::root_work_area(Rect& out) {
    Window root = DefaultRootWindow(display_);
    // True asks for the atom only if it already exists; if it doesn't, no window can carry the
    // property.
    Atom workarea = XInternAtom(display_, "_NET_WORKAREA", True);
    if (workarea == None) return false;
    long desktop = 0;
    Atom current = XInternAtom(display_, "_NET_CURRENT_DESKTOP", True);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (current != None &&
        XGetWindowProperty(display_, root, current, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && count == 1) {
        // Xlib hands over 32-bit property items as an array of long, even where long has 64 bits,
        // so the data must be read as long.
        desktop = reinterpret_cast<long*>(data)[0];
    }
    if (data) XFree(data);
    data = nullptr;
    bool ok = false;
    if (XGetWindowProperty(display_, root, workarea, 0, 1024, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count >= 4) {
        const long* v = reinterpret_cast<long*>(data);
        // Each desktop has four values. With 8 values, desktop 1 starts at 4 because 1 * 4 + 3 = 7
        // is below 8; desktop 2 would need value 11 and falls back to the first group.
        std::size_t base = (static_cast<std::size_t>(desktop) * 4 + 3 < count) ? static_cast<std::size_t>(desktop) * 4 : 0;
        // The property holds x, y, width and height, while Rect wants the right and bottom edges.
        out = {static_cast<int>(v[base]), static_cast<int>(v[base + 1]), static_cast<int>(v[base] + v[base + 2]),
               static_cast<int>(v[base + 1] + v[base + 3])};
        ok = v[base + 2] > 0 && v[base + 3] > 0;
    }
    if (data) XFree(data);
    return ok;
}

Point X11Connection::primary_origin() {
    for (const auto& m : root_monitors())
        if (m.primary) return {m.monitor.left, m.monitor.top};
    return {0, 0};
}

// ---------------------------------------------------------------- input

X11Input::X11Input(std::shared_ptr<X11Connection> connection) : BackedService(std::move(connection)) {
    Lock lock(backend_->mutex());
    // Read once here; cursor moves and cursor queries shift by this stored corner.
    origin_ = backend_->primary_origin();
}

// Returns the number of records given, including those that led to no event. The events are queued
// by Xlib and flushed together after the last record.
unsigned X11Input::send_input(std::span<const InputRecord> records) {
    Lock lock(backend_->mutex());
    for (const auto& r : records) {
        if (r.type == INPUT_MOUSE)
            send_mouse(r.mi);
        else if (r.type == INPUT_KEYBOARD)
            send_key(r.ki);
    }
    XFlush(backend_->display());
    return static_cast<unsigned>(records.size());
}

// Wheel notches are button clicks in X. Press and release go out together, so they needn't be
// noted in buttons_down_.
void X11Input::button_clicks(unsigned button, int clicks) {
    if (let_go_) return;
    for (int i = 0; i < clicks; ++i) {
        XTestFakeButtonEvent(backend_->display(), button, True, CurrentTime);
        XTestFakeButtonEvent(backend_->display(), button, False, CurrentTime);
    }
}

void X11Input::send_mouse(const MouseInput& mi) {
    Display* d = backend_->display();
    if (mi.dwFlags & MOUSEEVENTF_MOVE) {
        if (mi.dwFlags & MOUSEEVENTF_ABSOLUTE) {
            // Absolute positions are normalised to 0..65535 over the primary screen.
            int w = 0, h = 0;
            for (const auto& m : backend_->root_monitors())
                if (m.primary) {
                    w = m.monitor.width();
                    h = m.monitor.height();
                }
            // On a primary monitor 1920 wide, dx = 32768 gives 960 and dx = 65535 gives 1919.
            int px = static_cast<int>((static_cast<int64_t>(mi.dx) * w) >> 16);
            int py = static_cast<int>((static_cast<int64_t>(mi.dy) * h) >> 16);
            // Screen -1 means the screen the pointer is on.
            XTestFakeMotionEvent(d, -1, origin_.x + px, origin_.y + py, CurrentTime);
        } else {
            XTestFakeRelativeMotionEvent(d, mi.dx, mi.dy, CurrentTime);
        }
    }
    // One record may carry both flags; the press goes first, so that it makes a click.
    auto button = [this](uint32_t flags, uint32_t down, uint32_t up, unsigned b) {
        if (flags & down) press_button(b, true);
        if (flags & up) press_button(b, false);
    };
    // X numbers the middle button 2 and the right button 3.
    button(mi.dwFlags, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 1);
    button(mi.dwFlags, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, 3);
    button(mi.dwFlags, MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, 2);
    if (mi.dwFlags & MOUSEEVENTF_WHEEL) {
        // X scrolls by whole notches; amounts below one notch add up over later inputs.
        wheel_rest_ += static_cast<int32_t>(mi.mouseData);
        // With a WHEEL_DELTA of 120, two inputs of 80 give nothing at first, then one notch with
        // 40 left over. Division rounds towards zero, so small negative amounts add up in the same
        // way.
        int notches = wheel_rest_ / WHEEL_DELTA;
        wheel_rest_ -= notches * WHEEL_DELTA;
        // Button 4 scrolls up and 5 down. Zero notches picks 5 but clicks it zero times.
        button_clicks(notches > 0 ? 4 : 5, std::abs(notches));
    }
    if (mi.dwFlags & MOUSEEVENTF_HWHEEL) {
        hwheel_rest_ += static_cast<int32_t>(mi.mouseData);
        int notches = hwheel_rest_ / WHEEL_DELTA;
        hwheel_rest_ -= notches * WHEEL_DELTA;
        // Button 7 scrolls right and 6 left.
        button_clicks(notches > 0 ? 7 : 6, std::abs(notches));
    }
}

// Takes the symbols off the keycodes that were borrowed, so the keyboard map doesn't keep them
// after this object. Entries without a symbol were not bound and are skipped.
X11Input::~X11Input() {
    Lock lock(backend_->mutex());
    Display* d = backend_->display();
    bool changed = false;
    for (const auto& b : borrowed_) {
        if (b.keysym == NoSymbol) continue;
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(d, static_cast<int>(b.keycode), 2, none, 1);
        changed = true;
    }
    if (changed) XSync(d, False);
}

// Looks among the borrowed keycodes first, then on the keyboard, and borrows one as a last resort;
// 0 means that none could be had. With `unshifted` the symbol must be the key's first one, because
// no Shift is pressed along with it: "A" found on the "a" key doesn't count and gets a borrowed
// keycode.
unsigned X11Input::keycode_for(unsigned long keysym, bool unshifted) {
    Display* d = backend_->display();
    for (auto& b : borrowed_) {
        if (b.keysym == keysym) {
            // Marks the binding as fresh, so that it is not the next to be replaced and its
            // waiting time starts again.
            b.used = ++uses_;
            b.when = std::chrono::steady_clock::now();
            return b.keycode;
        }
    }
    KeyCode kc = XKeysymToKeycode(d, keysym);
    if (kc && (!unshifted || XkbKeycodeToKeysym(d, kc, 0, 0) == keysym)) return kc;
    return borrow_keycode(keysym);
}

// Binds the symbol to a keycode the keyboard leaves empty, replacing the least recently used
// binding when all are taken. Returns 0 if the keyboard has no empty keycode.
unsigned X11Input::borrow_keycode(unsigned long keysym) {
    Display* d = backend_->display();
    if (!borrowed_scanned_) {
        // Set before the scan, so a failed one is not repeated. A later scan would also miss the
        // keycodes that already carry a borrowed symbol.
        borrowed_scanned_ = true;
        // Free keycodes are those without symbols in the keyboard extension's map, which holds
        // symbols that the core map leaves out.
        if (XkbDescPtr desc = XkbGetMap(d, XkbKeySymsMask, XkbUseCoreKbd)) {
            for (int k = desc->max_key_code; k >= desc->min_key_code; --k)
                if (XkbKeyNumSyms(desc, k) == 0) borrowed_.push_back({static_cast<unsigned>(k), NoSymbol, 0, {}});
            XkbFreeKeyboard(desc, XkbAllComponentsMask, True);
        }
    }
    if (borrowed_.empty()) return 0;
    // Entries not bound yet have `used` 0 and so come before those in use.
    auto oldest = std::min_element(borrowed_.begin(), borrowed_.end(),
                                   [](const Borrowed& a, const Borrowed& b) { return a.used < b.used; });
    // Programs look up a key's symbol when they read the event, which may be after it was sent.
    // Rebinding too early would turn a character already typed into the new one, so the old
    // binding is left in place for at least kRebindAge after its last use.
    if (oldest->keysym != NoSymbol) {
        XSync(d, False);
        const auto age = std::chrono::steady_clock::now() - oldest->when;
        if (age < kRebindAge) std::this_thread::sleep_for(kRebindAge - age);
    }
    // The symbol goes on both the plain and the Shift level, so a held Shift doesn't change it.
    KeySym syms[2] = {static_cast<KeySym>(keysym), static_cast<KeySym>(keysym)};
    XChangeKeyboardMapping(d, static_cast<int>(oldest->keycode), 2, syms, 1);
    XSync(d, False);
    oldest->keysym = keysym;
    oldest->used = ++uses_;
    oldest->when = std::chrono::steady_clock::now();
    return oldest->keycode;
}

// Finds the symbol from a UTF-16 unit, a scan code or a virtual key, then the keycode that gives
// it. A record without a known symbol or an available keycode is dropped.
void X11Input::send_key(const KeyboardInput& ki) {
    unsigned long keysym = 0;
    bool up = ki.dwFlags & KEYEVENTF_KEYUP;
    if (ki.dwFlags & KEYEVENTF_UNICODE) {
        const char16_t unit = ki.wScan;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high_surrogate_ = unit;  // the character follows with its second half
            return;
        }
        char32_t ch = unit;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // A second half without a first one names no character.
            if (!high_surrogate_) return;
            // The halves 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            ch = 0x10000 + ((static_cast<char32_t>(high_surrogate_) - 0xD800) << 10) + (unit - 0xDC00);
        }
        // Also cleared by an ordinary unit, so a first half left waiting cannot join a later,
        // unrelated second half.
        high_surrogate_ = 0;
        keysym = char_to_keysym(ch);
    } else if (ki.dwFlags & KEYEVENTF_SCANCODE) {
        if (ki.wScan == 0xE0) return;  // a bare prefix carries no key
        keysym = scan_to_keysym(ki.wScan, ki.dwFlags & KEYEVENTF_EXTENDEDKEY);
    } else {
        keysym = vk_to_keysym(ki.wVk);
    }
    if (!keysym) return;
    // A virtual key or a character means its symbol, whatever key carries it; a scan code means
    // the physical key, whose symbol then depends on the modifiers as on a real keyboard.
    unsigned kc = keycode_for(keysym, !(ki.dwFlags & KEYEVENTF_SCANCODE));
    if (!kc) return;
    press_key(kc, !up);
}

// Once let_go_ is set, presses are dropped but releases still go through. A key pressed repeatedly
// is held once in the set, so one release clears it.
void X11Input::press_key(unsigned keycode, bool down) {
    if (down && let_go_) return;
    XTestFakeKeyEvent(backend_->display(), keycode, down ? True : False, CurrentTime);
    if (down)
        keys_down_.insert(keycode);
    else
        keys_down_.erase(keycode);
}

void X11Input::press_button(unsigned button, bool down) {
    if (down && let_go_) return;
    XTestFakeButtonEvent(backend_->display(), button, down ? True : False, CurrentTime);
    if (down)
        buttons_down_.insert(button);
    else
        buttons_down_.erase(button);
}

// Releases the keys and buttons this object holds down and blocks new presses. The flag is set
// under the lock that the presses also need, so none can slip in behind the releases.
void X11Input::let_go() {
    Lock lock(backend_->mutex());
    let_go_ = true;
    Display* d = backend_->display();
    for (unsigned keycode : keys_down_) XTestFakeKeyEvent(d, keycode, False, CurrentTime);
    for (unsigned button : buttons_down_) XTestFakeButtonEvent(d, button, False, CurrentTime);
    keys_down_.clear();
    buttons_down_.clear();
    // Waits until the server has handled the releases, which a flush would not do; the caller may
    // be about to exit.
    XSync(d, False);
}

bool X11Input::set_cursor_pos(int x, int y) {
    Lock lock(backend_->mutex());
    XTestFakeMotionEvent(backend_->display(), -1, origin_.x + x, origin_.y + y, CurrentTime);
    XFlush(backend_->display());
    return true;
}

std::optional<Point> X11Input::get_cursor_pos() {
    Lock lock(backend_->mutex());
    Display* d = backend_->display();
    Window root_ret, child;
    int rx, ry, wx, wy;
    unsigned mask;
    // False means that the pointer is on another screen of the display, where it has no position
    // in this root window.
    if (!XQueryPointer(d, DefaultRootWindow(d), &root_ret, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
    return Point{rx - origin_.x, ry - origin_.y};
}

// Bit 0 tells that a lock key is switched on, and the top bit that the key is down, as in the
// Windows call of this name.
int16_t X11Input::get_key_state(int vk) {
    Lock lock(backend_->mutex());
    Display* d = backend_->display();
    int16_t state = 0;
    unsigned indicators = 0;
    if (XkbGetIndicatorState(d, XkbUseCoreKbd, &indicators) == Success) {
        // Indicator bits: Caps Lock 0, Num Lock 1, Scroll Lock 2.
        if ((vk == 0x14 && (indicators & 1)) || (vk == 0x90 && (indicators & 2)) ||
            (vk == 0x91 && (indicators & 4)))
            state |= 1;
    }
    if (unsigned long sym = vk_to_keysym(static_cast<unsigned>(vk))) {
        KeyCode kc = XKeysymToKeycode(d, sym);
        char keys[32];
        // The 32 bytes hold one bit per keycode: keycode 38 is bit 6 of byte 4. Keycode 0 means
        // that no key carries the symbol.
        if (kc && XQueryKeymap(d, keys) && (keys[kc / 8] & (1 << (kc % 8)))) state |= static_cast<int16_t>(0x8000);
    }
    return state;
}

// ---------------------------------------------------------------- screens

std::vector<MonitorInfo> X11Screens::enum_display_monitors() {
    // Moves the rectangles so that the primary monitor starts at 0,0. With the primary at root x =
    // 1920, a monitor at root x = 0 comes out at -1920.
    Lock lock(backend_->mutex());
    auto monitors = backend_->root_monitors();
    Point o{0, 0};
    for (const auto& m : monitors)
        if (m.primary) o = {m.monitor.left, m.monitor.top};
    for (auto& m : monitors) {
        m.monitor = {m.monitor.left - o.x, m.monitor.top - o.y, m.monitor.right - o.x, m.monitor.bottom - o.y};
        m.work = {m.work.left - o.x, m.work.top - o.y, m.work.right - o.x, m.work.bottom - o.y};
    }
    return monitors;
}

int X11Screens::get_system_metrics(int index) {
    Lock lock(backend_->mutex());
    Display* d = backend_->display();
    int s = DefaultScreen(d);
    // The root window's size covers all monitors and needs no monitor query.
    if (index == SM_CXVIRTUALSCREEN) return DisplayWidth(d, s);
    if (index == SM_CYVIRTUALSCREEN) return DisplayHeight(d, s);
    auto monitors = backend_->root_monitors();
    // The list has at least one entry, so front() is valid.
    const MonitorInfo* primary = &monitors.front();
    for (const auto& m : monitors)
        if (m.primary) primary = &m;
    switch (index) {
        case SM_CXSCREEN: return primary->monitor.width();
        case SM_CYSCREEN: return primary->monitor.height();
        // The root window's corner seen from the primary monitor: a primary at root x = 1920 puts
        // the virtual screen's left edge at -1920.
        case SM_XVIRTUALSCREEN: return -primary->monitor.left;
        case SM_YVIRTUALSCREEN: return -primary->monitor.top;
        default: return 0;
    }
}

// ---------------------------------------------------------------- beep

bool X11Beeper::beep(uint32_t frequency_hz, uint32_t duration_ms) {
    {
        // Held only within this block, so other threads can use the connection while the tone
        // lasts.
        Lock lock(backend_->mutex());
        Display* d = backend_->display();
        XKeyboardControl control;
        control.bell_pitch = static_cast<int>(frequency_hz);
        control.bell_duration = static_cast<int>(duration_ms);
        // Pitch and duration are keyboard settings that the bell request itself cannot carry, so
        // they must be set before it.
        XChangeKeyboardControl(d, KBBellPitch | KBBellDuration, &control);
        // 100 rings at full volume, whatever the keyboard's base volume is.
        XBell(d, 100);
        XFlush(d);
    }
    // The beep lasts its duration for the caller, as a blocking tone would.
    std::this_thread::sleep_for(std::chrono::milliseconds(duration_ms));
    return true;
}

}  // namespace vexmoro::platform
