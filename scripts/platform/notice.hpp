#pragma once
// Notices that do not wait for the person: a small box with a text and buttons, shown above every
// other window (the preview, itself kept above others, included) without taking the keyboard, so
// that keys, the steered pointer and the program's frames go on while it shows. The button
// pressed is reported on a thread of the back end's own.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vexmoro::platform {

struct Notice {
    std::string caption;
    std::string text;
    std::vector<std::string> buttons;  // the first one also stands for the window's own close button
};

// Runs once with the index of the button pressed; it must not call back into the notices.
using NoticeAnswer = std::function<void(std::size_t button)>;

class Notices {
public:
    virtual ~Notices() = default;
    // Shows the notice in place of the one showing, and returns at once.
    virtual void show(const Notice& notice, NoticeAnswer answered) = 0;
    // Takes the notice showing away, without an answer; when it returns, no answer runs any more.
    virtual void close() = 0;
};

// Without a display: the notice is a line on stderr ("<caption>: <text>"), and no answer comes.
class ConsoleNotices : public Notices {
public:
    void show(const Notice& notice, NoticeAnswer answered) override;
    void close() override {}
};

}  // namespace vexmoro::platform
