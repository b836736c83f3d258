#pragma once
// message_of<E>(f): the message of the E that f throws; "no error" when it throws nothing, and
// "wrong error kind: ..." when it throws something else, so a test compares one text.
#include <exception>
#include <functional>
#include <string>

namespace vexmoro::testing {

template <typename E>
std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong error kind: ") + e.what();
    }
    return "no error";
}

}  // namespace vexmoro::testing
