#pragma once
// The state of one body part in one frame: primitive states and landmarks. Each module supplies
// its own position class; this base only fixes how the engine asks.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/value.hpp"
#include "core/raw_data.hpp"

namespace vexmoro {

// A set of names (gesture, primitive, trigger, body-part names).
using NameSet = std::set<std::string>;
// Names in an order that matters (a mode's events as its definition lists them).
using NameList = std::vector<std::string>;

// True, false, or nullopt when the position has not calculated the primitive.
using PrimitiveState = std::optional<bool>;

class Position {
public:
    virtual ~Position() = default;

    // State of the primitive; nullopt when not calculated. Base: NotImplementedError("").
    virtual PrimitiveState get_primitive(const std::string& name) const;
    // The landmark as given; nullopt when not provided. Base: NotImplementedError("").
    virtual std::optional<Landmark> get_landmark(const std::string& name) const;
    // Names of the primitives this position was built to calculate. Base: NotImplementedError("").
    virtual NameSet get_primitives_names() const;

protected:
    // Concrete positions take (landmark map or nullptr, used primitive names or nullopt).
    Position() = default;
};

using PositionPtr = std::shared_ptr<const Position>;

// A position class: builds a position from a body part's landmark map (nullptr when the body part
// was not found) and the used primitive names (nullopt: every primitive the class knows).
using PositionClass =
    std::function<PositionPtr(const LandmarkMapPtr& raw_data, const std::optional<NameSet>& used_primitives)>;

// The position class of T, where T has a constructor T(LandmarkMapPtr, std::optional<NameSet>).
template <typename T>
PositionClass position_class() {
    return [](const LandmarkMapPtr& raw_data, const std::optional<NameSet>& used_primitives) -> PositionPtr {
        return std::make_shared<T>(raw_data, used_primitives);
    };
}

// The base position class: building a position with it fails with NotImplementedError("").
PositionClass base_position_class();

}  // namespace vexmoro
