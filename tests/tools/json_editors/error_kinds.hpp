#pragma once
// Runs a callable and reports which error kind it raised and with what text.
#include <string>

#include "common/errors.hpp"

namespace vexmoro::testing {

struct Raised {
    std::string kind;  // "" when nothing was raised
    std::string message;
    bool operator==(const Raised&) const = default;
};

template <typename F>
Raised raised_by(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return {e.kind(), e.what()};
    }
    return {};
}

inline std::ostream& operator<<(std::ostream& os, const Raised& r) { return os << r.kind << "(" << r.message << ")"; }

}  // namespace vexmoro::testing
