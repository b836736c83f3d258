/*
 * Makes the base position fail on every query, and the base position class fail when called rather
 * than when obtained, so a class record can hold it as a default.
 */
#include "core/position.hpp"

#include "common/errors.hpp"

namespace vexmoro {

PrimitiveState Position::get_primitive(const std::string&) const { throw NotImplementedError(""); }

std::optional<Landmark> Position::get_landmark(const std::string&) const { throw NotImplementedError(""); }

NameSet Position::get_primitives_names() const { throw NotImplementedError(""); }

PositionClass base_position_class() {
    return [](const LandmarkMapPtr&, const std::optional<NameSet>&) -> PositionPtr {
        throw NotImplementedError("");
    };
}

}  // namespace vexmoro
