/*
 * Shows one message box at a time, drawn with plain Xlib calls and served by a thread of its own.
 * show() fills a Box, whose open() connects, lays out the window and only then starts the thread;
 * from there until the join, that thread alone uses the connection. A click travels from
 * wait_for_answer() to run(), which removes the window and calls the callback on the box's thread.
 * Closing from outside goes through ~Box(), which wakes the thread by a pipe and joins it before
 * freeing anything. The mutex covers which box is shown, not the events inside it.
 */
#include "platform/x11_notice.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

// Xlib's macros clash with names above, so it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vexmoro::platform {

namespace {

// Pixels, used at the window's edges and also between the text and the row of buttons.
constexpr int kPadding = 24;
constexpr int kLineGap = 6;
constexpr int kButtonGap = 24;
constexpr int kButtonBorder = 2;
// Buttons large enough to be hit with a pointer steered by the head or a hand.
constexpr int kButtonMinWidth = 140;
constexpr int kButtonPaddingX = 28;
constexpr int kButtonPaddingY = 16;
// Tried in this order until one loads; all sizes are then measured from that font.
const char* const kFonts[] = {"-*-helvetica-bold-r-normal--18-*-*-*-*-*-iso8859-1", "10x20", "9x15bold", "fixed"};

// Returns at least one line, even for an empty text, and keeps empty lines: "a\nb" gives "a" and
// "b", "a\n" gives "a" and "".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Uses the fallback when the server does not know the name or cannot allocate the colour.
unsigned long pixel(Display* d, const char* name, unsigned long otherwise) {
    XColor shown, exact;
    if (XAllocNamedColor(d, DefaultColormap(d, DefaultScreen(d)), name, &shown, &exact)) return shown.pixel;
    return otherwise;
}

// Replaces the property with a list of atoms. Format 32 takes C longs, which Atom is, and the
// length counts elements.
void set_atoms(Display* d, ::Window w, const char* property, const std::vector<const char*>& values) {
    std::vector<Atom> atoms;
    for (const char* v : values) atoms.push_back(XInternAtom(d, v, False));
    XChangeProperty(d, w, XInternAtom(d, property, False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

}  // namespace

// The creating thread fills the fields before the box's thread starts, and touches the X handles
// again only after joining it, so they need no lock.
struct X11Notices::Box {
    Notice notice;
    NoticeAnswer answered;
    Display* display = nullptr;
    ::Window window = 0;
    // In the order of notice.buttons, so an index into one serves for the other and is the answer
    // reported.
    std::vector<::Window> buttons;
    XFontStruct* font = nullptr;
    GC gc = nullptr;
    Atom delete_window = 0;
    int wake[2] = {-1, -1};
    std::thread thread;

    // The join comes first, since the thread uses everything freed below. If it has already ended
    // after an answer, the byte stays unread and the join returns at once. Each handle is checked
    // because open() may have stopped halfway.
    ~Box() {
        if (thread.joinable()) {
            [[maybe_unused]] auto n = ::write(wake[1], "x", 1);
            thread.join();
        }
        if (display) {
            if (gc) XFreeGC(display, gc);
            if (font) XFreeFont(display, font);
            if (window) XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
        for (int fd : wake)
            if (fd >= 0) ::close(fd);
    }

    int text_width(const std::string& s) const { return XTextWidth(font, s.data(), static_cast<int>(s.size())); }
    int line_height() const { return font->ascent + font->descent; }

    // On false the box may hold a part of its resources; the destructor releases them. The thread
    // starts last, when the window is complete.
    bool open(const std::string& display_name) {
        display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
        if (!display || ::pipe2(wake, O_CLOEXEC) != 0) return false;
        for (const char* name : kFonts)
            if ((font = XLoadQueryFont(display, name))) break;
        if (!font) return false;
        make_window();
        thread = std::thread([this] { run(); });
        return true;
    }

    // Sizes grow from the font: text and labels are measured first, the window is fitted around
    // them and centred on the screen.
    void make_window() {
        const int screen = DefaultScreen(display);
        const std::vector<std::string> lines = lines_of(notice.text);
        int text_w = 0;
        for (const auto& line : lines) text_w = std::max(text_w, text_width(line));
        const int button_h = line_height() + 2 * kButtonPaddingY;
        std::vector<int> button_w;
        int buttons_w = 0;
        for (const auto& label : notice.buttons) {
            // With 28 pixels on each side, a label 60 wide needs 116 and gets the minimum of 140;
            // one 100 wide gets 156.
            button_w.push_back(std::max(kButtonMinWidth, text_width(label) + 2 * kButtonPaddingX));
            buttons_w += button_w.back() + 2 * kButtonBorder;
        }
        // The check keeps size() - 1 from wrapping round when there are no buttons.
        if (!button_w.empty()) buttons_w += kButtonGap * static_cast<int>(button_w.size() - 1);
        const int text_h = static_cast<int>(lines.size()) * (line_height() + kLineGap);
        const int width = std::max(text_w, buttons_w) + 2 * kPadding;
        // Two lines in a font 20 high: the text takes 2 * 26 = 52 and a button 20 + 32 = 52, so
        // the height is 24 + 52 + 24 + 52 + 4 + 24 = 180.
        const int height = kPadding + text_h + kPadding + button_h + 2 * kButtonBorder + kPadding;
        const int x = (DisplayWidth(display, screen) - width) / 2;
        const int y = (DisplayHeight(display, screen) - height) / 2;

        const unsigned long white = WhitePixel(display, screen), black = BlackPixel(display, screen);
        XSetWindowAttributes attrs{};
        attrs.background_pixel = white;
        attrs.event_mask = ExposureMask;
        window = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWBackPixel | CWEventMask, &attrs);
        // The same structure now describes the buttons. They select presses and releases
        // themselves, so an event's window tells which button was meant.
        attrs.background_pixel = pixel(display, "gray85", white);
        attrs.border_pixel = black;
        attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask;
        int bx = (width - buttons_w) / 2;
        const int by = height - kPadding - button_h - 2 * kButtonBorder;
        for (std::size_t i = 0; i < notice.buttons.size(); ++i) {
            ::Window b = XCreateWindow(display, window, bx, by, static_cast<unsigned>(button_w[i]),
                                       static_cast<unsigned>(button_h), kButtonBorder, CopyFromParent, InputOutput,
                                       CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask, &attrs);
            XStoreName(display, b, notice.buttons[i].c_str());
            buttons.push_back(b);
            // A window's position is the outer corner of its border, so a step covers both borders
            // and the gap: 140 + 4 + 24 = 168 for the narrowest button.
            bx += button_w[i] + 2 * kButtonBorder + kButtonGap;
        }

        XStoreName(display, window, notice.caption.c_str());
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(notice.caption.data()),
                        static_cast<int>(notice.caption.size()));
        XClassHint class_hint{const_cast<char*>("vexmoro"), const_cast<char*>("Vexmoro")};
        XSetClassHint(display, window, &class_hint);
        // Keys stay with the window that had them (the preview's Esc, the game a gesture types into).
        XWMHints wm_hints{};
        wm_hints.flags = InputHint;
        wm_hints.input = False;
        XSetWMHints(display, window, &wm_hints);
        XSizeHints size_hints{};
        size_hints.flags = USPosition | PPosition | PMinSize | PMaxSize;
        size_hints.x = x;
        size_hints.y = y;
        // Equal minimum and maximum ask the window manager to keep the size fixed; the layout is
        // not worked out again.
        size_hints.min_width = size_hints.max_width = width;
        size_hints.min_height = size_hints.max_height = height;
        XSetWMNormalHints(display, window, &size_hints);
        delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
        // With this protocol the window manager sends a ClientMessage on close instead of cutting
        // the connection, so wait_for_answer() can turn it into an answer.
        XSetWMProtocols(display, window, &delete_window, 1);
        set_atoms(display, window, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DIALOG"});
        // Set before the window is mapped: window managers read the property then, while a later
        // change has to be asked for by a message to the root window.
        set_atoms(display, window, "_NET_WM_STATE", {"_NET_WM_STATE_ABOVE"});
        // A long, not a pid_t, because Xlib reads format 32 data as C longs.
        const long pid = ::getpid();
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);

        XGCValues values{};
        values.foreground = black;
        values.font = font->fid;
        // Made for the main window but used for the buttons too, which is allowed because they
        // inherit its depth.
        gc = XCreateGC(display, window, GCForeground | GCFont, &values);
        XMapSubwindows(display, window);
        XMapRaised(display, window);
        XFlush(display);
    }

    // Repaints one window whole, since the server need not keep what was drawn. A window that is
    // neither the box nor one of its buttons is left alone.
    void draw(::Window w) {
        const int step = line_height() + kLineGap;
        if (w == window) {
            XWindowAttributes a;
            XGetWindowAttributes(display, window, &a);
            // XDrawString takes the baseline, not the top of the letters, hence the added ascent.
            int y = kPadding + font->ascent;
            for (const auto& line : lines_of(notice.text)) {
                XDrawString(display, window, gc, (a.width - text_width(line)) / 2, y, line.data(),
                            static_cast<int>(line.size()));
                y += step;
            }
            return;
        }
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i] != w) continue;
            XWindowAttributes a;
            XGetWindowAttributes(display, w, &a);
            const std::string& label = notice.buttons[i];
            // A button 52 high with a line height of 20 and an ascent of 16 puts the baseline at
            // 16 + 16 = 32.
            XDrawString(display, w, gc, (a.width - text_width(label)) / 2, (a.height - line_height()) / 2 + font->ascent,
                        label.data(), static_cast<int>(label.size()));
        }
    }

    // The index of the button released over the one it was pressed on (the window's close button
    // stands for the first), or none once the notice has been closed from outside.
    std::optional<std::size_t> wait_for_answer() {
        ::Window pressed = 0;
        for (;;) {
            // Xlib's queue is emptied before each poll, which sees only the socket and would sleep
            // over events already read.
            while (XPending(display)) {
                XEvent e;
                XNextEvent(display, &e);
                // A count above 0 announces more exposures of the same window; waiting for the
                // last one paints it once.
                if (e.type == Expose && e.xexpose.count == 0) {
                    draw(e.xexpose.window);
                } else if (e.type == ButtonPress && e.xbutton.button == Button1) {
                    pressed = e.xbutton.window;
                } else if (e.type == ButtonRelease && e.xbutton.button == Button1) {
                    auto hit = std::find(buttons.begin(), buttons.end(), e.xbutton.window);
                    XWindowAttributes a;
                    // The server reports a release to the window of the press even when the
                    // pointer has left it, so the position, relative to that window, has to be
                    // compared with its size.
                    const bool inside = XGetWindowAttributes(display, e.xbutton.window, &a) && e.xbutton.x >= 0 &&
                                        e.xbutton.y >= 0 && e.xbutton.x < a.width && e.xbutton.y < a.height;
                    if (hit != buttons.end() && *hit == pressed && inside)
                        return static_cast<std::size_t>(hit - buttons.begin());
                    // A release elsewhere cancels the press, and the wait goes on.
                    pressed = 0;
                } else if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == delete_window) {
                    return 0;
                }
            }
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake[0], POLLIN, 0}};
            // An interrupted poll leaves both revents at 0, so the checks below pass and the loop
            // starts over.
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return std::nullopt;
            if (fds[1].revents) return std::nullopt;
            if (fds[0].revents & (POLLERR | POLLHUP)) return std::nullopt;
        }
    }

    void run() {
        const std::optional<std::size_t> answer = wait_for_answer();
        // Closed from outside or connection lost: the callback is not called, and ~Box() removes
        // the window.
        if (!answer) return;
        // The box goes before the answer is acted on.
        XDestroyWindow(display, window);
        // Keeps ~Box() from destroying the window a second time.
        window = 0;
        // Nothing else is sent on this connection before the callback runs, so without the flush
        // the box could stay on the screen meanwhile.
        XFlush(display);
        answered(*answer);
    }
};

X11Notices::X11Notices(std::string display_name) : display_name_(std::move(display_name)) {}

X11Notices::~X11Notices() { close(); }

// The earlier box is gone and its thread joined before the new one opens, so two never show
// together. If its callback is running, this call waits for it to return.
void X11Notices::show(const Notice& notice, NoticeAnswer answered) {
    std::lock_guard<std::mutex> lock(mutex_);
    close_locked();
    auto box = std::make_unique<Box>();
    box->notice = notice;
    box->answered = std::move(answered);
    if (!box->open(display_name_)) {
        // No box was opened, so the callback is not called; the unfinished one is released on
        // return.
        std::fprintf(stderr, "%s: %s\n", notice.caption.c_str(), notice.text.c_str());
        return;
    }
    shown_ = std::move(box);
}

void X11Notices::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    close_locked();
}

// The caller holds mutex_. Resetting runs ~Box(), with its wake-up and join; when nothing is shown
// it does nothing.
void X11Notices::close_locked() { shown_.reset(); }

}  // namespace vexmoro::platform
