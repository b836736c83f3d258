#pragma once
// The desktop clipboard, text only.
#include <string>

namespace vexmoro::platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Takes the clipboard for this process; false when another holder keeps it.
    virtual bool open() = 0;
    // Empties the clipboard (it must be open).
    virtual bool empty() = 0;
    // Stores UTF-8 text (it must be open).
    virtual bool set_text(const std::string& utf8) = 0;
    virtual void close() = 0;
    // The current text content; empty when there is none.
    virtual std::string get_text() = 0;
    virtual std::string last_error_message() = 0;
};

}  // namespace vexmoro::platform
