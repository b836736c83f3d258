/*
 * Tests a tracker's current position against the required primitive states and, when all match,
 * makes a gesture that carries the same test into its later updates.
 */
#include "core/gesture_factory.hpp"

#include <atomic>
#include <utility>

namespace vexmoro {

namespace {
// FactorySet compares serials alone, so two factories with equal numbers would count as one; the
// atomic increment keeps them distinct across threads.
std::atomic<std::uint64_t> next_serial{0};
}  // namespace

GestureFactory::GestureFactory(std::string name, GestureClass gesture_class, PrimitiveSet primitives)
    : _primitives(std::move(primitives)),
      _gesture_class(std::move(gesture_class)),
      _name(std::move(name)),
      _serial(next_serial++) {}

bool GestureFactory::_check_position(const PositionPtr& position) const {
    if (!position) return false;
    // With no primitives, every non-null position passes.
    for (const auto& primitive : _primitives) {
        PrimitiveState state = position->get_primitive(primitive.name);
        if (state != PrimitiveState(primitive.state)) return false;
    }
    return true;
}

// The factory must be owned by a shared_ptr, or shared_from_this throws std::bad_weak_ptr.
GesturePtr GestureFactory::update(const PositionTrackerPtr& tracker) {
    PositionPtr position = tracker->get_current_position();
    if (!_check_position(position)) return nullptr;
    // The gesture shares this factory, so its test outlives the module dropping the factory.
    std::shared_ptr<const GestureFactory> self = shared_from_this();
    PositionChecker checker = [self](const PositionPtr& p) { return self->_check_position(p); };
    return _gesture_class(_name, std::move(checker), tracker);
}

}  // namespace vexmoro
