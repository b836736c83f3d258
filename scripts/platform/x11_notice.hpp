#pragma once
// Notices as small X windows of our own, each on a connection and a thread of its own: asked to
// stay above other windows (_NET_WM_STATE_ABOVE, as the preview is) and never to take the keyboard
// focus (WM_HINTS input false). The buttons are child windows named by their labels, large enough
// to be hit with a pointer steered by the head. The window closes when a button is pressed (the
// answer follows), when another notice takes its place, on close(), and with the process.
#include <memory>
#include <mutex>
#include <string>

#include "platform/notice.hpp"

namespace vexmoro::platform {

class X11Notices : public Notices {
public:
    // `display_name`: the display to show on; empty for DISPLAY's.
    explicit X11Notices(std::string display_name = "");
    ~X11Notices() override;
    X11Notices(const X11Notices&) = delete;
    X11Notices& operator=(const X11Notices&) = delete;

    // When the display cannot be opened, the notice is a line on stderr, as without a display.
    void show(const Notice& notice, NoticeAnswer answered) override;
    void close() override;

private:
    struct Box;  // one notice's window and thread
    void close_locked();

    std::string display_name_;
    std::mutex mutex_;
    std::unique_ptr<Box> shown_;
};

}  // namespace vexmoro::platform
