// The CLIPBOARD selection: while this process holds text, a thread of its own answers the
// requests of the programs that paste.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "platform/x11_backend.hpp"

namespace vexmoro::platform {

using Lock = std::lock_guard<std::mutex>;

// The thread is started last, so serve() finds the window and the atoms already set. Without a
// display no thread runs: open(), empty() and set_text() then return false and get_text() returns
// an empty string.
X11Clipboard::X11Clipboard(const char* display_name) {
    display_ = XOpenDisplay(display_name);
    if (!display_) {
        last_error_ = "No X display";
        return;
    }
    // Never mapped: the window exists to own the selection and to be the address that paste
    // requests are sent to.
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    // Interned before the thread starts: Xlib must never be used from two threads at once.
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    targets_ = XInternAtom(display_, "TARGETS", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    text_atom_ = XInternAtom(display_, "TEXT", False);
    XFlush(display_);
    // Non-blocking at both ends: serve() reads until nothing is left, and wake() is called with
    // mutex_ held, where waiting on a full pipe would also hold up the thread that drains it.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { serve(); });
}

// stopping_ is set before the wake-up so that the woken thread sees it. The join comes before the
// pipe and the display are closed, because serve() uses both until it returns.
X11Clipboard::~X11Clipboard() {
    if (thread_.joinable()) {
        stopping_ = true;
        wake();
        thread_.join();
    }
    if (wake_[0] >= 0) ::close(wake_[0]);
    if (wake_[1] >= 0) ::close(wake_[1]);
    if (display_) XCloseDisplay(display_);
}

// Each turn checks Xlib's queue, sleeps only when it is empty, then answers what is there. The
// lock is not held during the sleep, so the other calls can use the connection meanwhile.
void X11Clipboard::serve() {
    int xfd = ConnectionNumber(display_);
    for (;;) {
        if (stopping_) return;
        bool queued;
        {
            // A round trip of another call may have read a request off the socket into Xlib's
            // queue, where poll cannot see it; such a call wakes this thread when it is done.
            Lock lock(mutex_);
            queued = XEventsQueued(display_, QueuedAfterFlush) > 0;
        }
        if (!queued) {
            pollfd fds[2] = {{xfd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents & POLLIN) {
                char drained[64];
                // Emptying the pipe turns several wake-ups into one turn; a byte left behind would
                // make the next poll return at once.
                while (::read(wake_[0], drained, sizeof drained) > 0) {
                }
                if (stopping_) return;
                // Back to the queue check rather than on to the events: the wake-up says that the
                // queue may have changed, and the check finds out.
                continue;
            }
        }
        Lock lock(mutex_);
        while (XPending(display_)) {
            XEvent ev;
            XNextEvent(display_, &ev);
            if (ev.type == SelectionClear && ev.xselectionclear.selection == clipboard_) {
                // Another program has taken the selection. text_ stays, but get_text() now asks
                // the new owner and later requests are refused.
                owner_ = false;
            } else if (ev.type == SelectionRequest) {
                const XSelectionRequestEvent& req = ev.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = req.requestor;
                reply.xselection.selection = req.selection;
                reply.xselection.target = req.target;
                reply.xselection.time = req.time;
                // None tells the requestor that it was refused. It stays so unless a branch below
                // has written the data.
                reply.xselection.property = None;
                // Older clients may name no property; the convention is then to use the target
                // atom as the property's name.
                Atom property = req.property == None ? req.target : req.property;
                if (owner_ && req.target == targets_) {
                    // Format 32 means an array of C longs to Xlib, which is what Atom is, even
                    // where a long has 64 bits. The length given is 4 elements, not bytes.
                    Atom list[] = {targets_, utf8_, XA_STRING, text_atom_};
                    XChangeProperty(display_, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char*>(list), 4);
                    reply.xselection.property = property;
                } else if (owner_ && (req.target == utf8_ || req.target == XA_STRING || req.target == text_atom_)) {
                    XChangeProperty(display_, req.requestor, property, req.target == XA_STRING ? XA_STRING : utf8_, 8,
                                    PropModeReplace, reinterpret_cast<const unsigned char*>(text_.data()),
                                    static_cast<int>(text_.size()));
                    reply.xselection.property = property;
                }
                // Sent after the property is written, so the data is there when the requestor
                // hears of it. XPending in the loop condition flushes the reply once the queue is
                // empty.
                XSendEvent(display_, req.requestor, True, NoEventMask, &reply);
            }
        }
    }
}

// The caller holds mutex_. XSetSelectionOwner reports no result, so the owner is asked for
// afterwards. That round trip can move requests into Xlib's queue, hence the wake-up.
bool X11Clipboard::take_ownership() {
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    owner_ = XGetSelectionOwner(display_, clipboard_) == window_;
    XFlush(display_);
    if (!owner_) last_error_ = "Could not take the clipboard selection";
    wake();
    return owner_;
}

void X11Clipboard::wake() {
    // A full pipe already wakes the thread.
    const char c = 'w';
    [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
}

// Only sets the flag that empty() and set_text() require; the selection is not touched yet.
bool X11Clipboard::open() {
    Lock lock(mutex_);
    if (!display_) return false;
    is_open_ = true;
    return true;
}

// Takes the selection with an empty text, so a paste gets zero bytes instead of what the earlier
// owner offered.
bool X11Clipboard::empty() {
    Lock lock(mutex_);
    if (!display_ || !is_open_) return false;
    text_.clear();
    return take_ownership();
}

bool X11Clipboard::set_text(const std::string& utf8) {
    Lock lock(mutex_);
    if (!display_ || !is_open_) return false;
    // Replaced under the same lock as the change of owner, so serve() cannot answer with the old
    // text in between.
    text_ = utf8;
    return take_ownership();
}

// Ownership outlasts this call: the thread goes on answering pastes until another program takes
// the selection.
void X11Clipboard::close() {
    Lock lock(mutex_);
    is_open_ = false;
}

// Text held here is returned without asking the server. Otherwise the lock is released before the
// wait, so a slow owner does not hold up serve(). An empty string stands for no owner, a refusal
// or no answer in time as well as for empty text.
std::string X11Clipboard::get_text() {
    {
        Lock lock(mutex_);
        if (!display_) return {};
        if (owner_) return text_;
    }
    // Another program holds it: ask for UTF-8 text on a connection of our own.
    Display* d = XOpenDisplay(DisplayString(display_));
    if (!d) return {};
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom prop = XInternAtom(d, "VEXMORO_CLIP", False);
    XConvertSelection(d, clipboard, utf8, prop, w, CurrentTime);
    XFlush(d);
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!XPending(d)) {
            // Waits in slices of 20 ms so that the deadline is looked at again even when no event
            // arrives.
            pollfd pfd{ConnectionNumber(d), POLLIN, 0};
            ::poll(&pfd, 1, 20);
            continue;
        }
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type != SelectionNotify) continue;
        if (ev.xselection.property != None) {
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            // The length counts units of 4 bytes, so 1 << 24 allows up to 64 MiB. True deletes the
            // property once it has been read to its end.
            if (XGetWindowProperty(d, w, prop, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count, &after,
                                   &data) == Success &&
                data)
                out.assign(reinterpret_cast<char*>(data), count);
            if (data) XFree(data);
        }
        // The first SelectionNotify ends the wait, whether it brought data or a refusal.
        break;
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
    return out;
}

std::string X11Clipboard::last_error_message() {
    Lock lock(mutex_);
    return last_error_;
}

}  // namespace vexmoro::platform
