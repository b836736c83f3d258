/*
 * Keeps the last position of one body part and reports the primitive names whose state differs in
 * the next one. A reset compares against no position, so everything the dropped position knew
 * counts as changed.
 */
#include "core/position_tracker.hpp"

#include <utility>

namespace vexmoro {

PositionTracker::PositionTracker(std::string name, PositionClass position_class)
    : _name(std::move(name)), _position_class(std::move(position_class)) {}

NameSet PositionTracker::update(const RawData& raw_data, const std::optional<NameSet>& used_primitives) {
    // An absent body part arrives here as a null landmark map.
    PositionPtr new_position = _position_class(raw_data.get_data(_name), used_primitives);
    NameSet changed = _compare_primitives(new_position);
    // Replaced only after the comparison succeeded, so a failure keeps the previous position.
    _current_position = std::move(new_position);
    return changed;
}

NameSet PositionTracker::reset() {
    NameSet changed = _compare_primitives(nullptr);
    _current_position = nullptr;
    return changed;
}

NameSet PositionTracker::_compare_primitives(const PositionPtr& new_position) const {
    const PositionPtr& current = _current_position;
    // With a position on one side only, all its names count as changed, whatever their states.
    if (!current && !new_position) return {};
    if (!current) return new_position->get_primitives_names();
    if (!new_position) return current->get_primitives_names();

    const NameSet new_names = new_position->get_primitives_names();
    const NameSet old_names = current->get_primitives_names();
    NameSet changed;
    for (const auto& name : new_names) {
        if (old_names.count(name)) {
            PrimitiveState new_state = new_position->get_primitive(name);
            PrimitiveState old_state = current->get_primitive(name);
            // A primitive not calculated differs from a false one. From {a: true, b: false} to {b:
            // nullopt, c: true}, the result is a, b and c.
            if (new_state != old_state) changed.insert(name);
        } else {
            changed.insert(name);
        }
    }
    for (const auto& name : old_names) {
        if (!new_names.count(name)) changed.insert(name);
    }
    return changed;
}

}  // namespace vexmoro
