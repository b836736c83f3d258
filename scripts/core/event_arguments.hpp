#pragma once
// Typed values that events hand to handlers besides numbers and texts, and how each looks as a
// `Value` (for operations that take any arguments) and from one (arguments written in the events
// file).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/named_args.hpp"
#include "common/value.hpp"

namespace vexmoro {

// A point in fractions of the camera frame (x across, y down).
struct FramePoint {
    double x = 0;
    double y = 0;
    bool operator==(const FramePoint&) const = default;
};

// One fingertip of a hand: its point in the frame and its landmark name ("index_tip").
struct Fingertip {
    double x = 0;
    double y = 0;
    std::string name;
    bool operator==(const Fingertip&) const = default;
};
// Hand type ("dom_hand", "off_hand") -> its fingertips.
using Fingertips = std::map<std::string, std::vector<Fingertip>>;

// ---- as values: a point is the list [x, y], fingertips a map of sets of (x, y, name) -----------

inline Value to_value(bool v) { return Value(v); }
inline Value to_value(int v) { return Value(v); }
inline Value to_value(int64_t v) { return Value(v); }
inline Value to_value(double v) { return Value(v); }
inline Value to_value(const std::string& v) { return Value(v); }
inline Value to_value(const Value& v) { return v; }
inline Value to_value(const FramePoint& p) { return Value::list({Value(p.x), Value(p.y)}); }
Value to_value(const Fingertips& tips);
template <class T>
Value to_value(const std::optional<T>& v) {
    return v ? to_value(*v) : Value();
}
template <class T>
Value to_value(const std::vector<T>& items) {
    ValueList out;
    for (const auto& item : items) out.push_back(to_value(item));
    return Value::list(std::move(out));
}

// ---- from values -------------------------------------------------------------------------------

template <>
struct FromValue<FramePoint> {
    // Two numbers, as a list or tuple; TypeError otherwise.
    static FramePoint get(const Value& v);
};
template <>
struct FromValue<Fingertips> {
    // A map of hand types to lists of (x, y, name); TypeError otherwise.
    static Fingertips get(const Value& v);
};

}  // namespace vexmoro
