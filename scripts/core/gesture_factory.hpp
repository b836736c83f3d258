#pragma once
// Primitive: one required primitive state. GestureFactory: one gesture a module offers; it creates
// a gesture when a tracker's current position satisfies every primitive.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "core/gesture.hpp"
#include "core/position.hpp"
#include "core/position_tracker.hpp"

namespace vexmoro {

struct Primitive {
    std::string name;
    bool state = false;

    friend bool operator==(const Primitive&, const Primitive&) = default;
    friend auto operator<=>(const Primitive&, const Primitive&) = default;
};

struct PrimitiveHash {
    std::size_t operator()(const Primitive& p) const {
        return std::hash<std::string>()(p.name) * 31 + (p.state ? 1 : 0);
    }
};

// A gesture's required states; each (name, state) pair once.
using PrimitiveSet = std::set<Primitive>;

// Factories are held by identity and shared with the gestures they create (their test stays valid).
class GestureFactory : public std::enable_shared_from_this<GestureFactory> {
public:
    GestureFactory(std::string name, GestureClass gesture_class, PrimitiveSet primitives);

    // Creates a gesture when the tracker's current position passes the test, else nullptr.
    GesturePtr update(const PositionTrackerPtr& tracker);

    const std::string& get_name() const { return _name; }
    const PrimitiveSet& get_primitives() const { return _primitives; }
    // Factories made earlier have smaller numbers.
    std::uint64_t serial() const { return _serial; }

    // The test of one position: false for nullptr, false at the first primitive whose state
    // differs from the required one (an uncalculated state fails both), true otherwise.
    bool _check_position(const PositionPtr& position) const;

private:
    PrimitiveSet _primitives;
    GestureClass _gesture_class;
    std::string _name;
    std::uint64_t _serial;
};

using GestureFactoryPtr = std::shared_ptr<GestureFactory>;

// Factories in the order they were made, so a module tests them (and makes its gestures) in the
// order its gestures were added, whatever their addresses.
struct ByFactorySerial {
    bool operator()(const GestureFactoryPtr& a, const GestureFactoryPtr& b) const { return a->serial() < b->serial(); }
};
using FactorySet = std::set<GestureFactoryPtr, ByFactorySerial>;

}  // namespace vexmoro
