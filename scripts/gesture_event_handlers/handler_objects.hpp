#pragma once
// The objects behind one dispatcher's handlers: each made on the first request that needs it
// (after the objects it needs), then shared by every later request, and released in the reverse
// order of making, so nothing outlives an object it points to.
#include <functional>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

#include "common/value.hpp"

namespace vexmoro {

class View;
class RunContext;

// Records a mode for the next frame; none selects the next mode of the iteration order.
using ModeChangeMethod = std::function<void(const Value& mode)>;

class HandlerObjects;

// How the one object of a type is made, from the objects it needs.
struct ObjectMaker {
    std::type_index type;
    std::function<std::shared_ptr<void>(HandlerObjects&)> make;
};

// The maker of T, given as a callable `std::shared_ptr<T>(HandlerObjects&)`.
template <class T, class Make>
ObjectMaker object_maker(Make make) {
    return ObjectMaker{std::type_index(typeid(T)),
                       [make](HandlerObjects& objects) -> std::shared_ptr<void> { return make(objects); }};
}

class HandlerObjects {
public:
    // `makers`: how each type is made; asking for a type without a maker is a logic error.
    // `context`: the running system's shared state, which objects may keep.
    HandlerObjects(const std::vector<ObjectMaker>& makers, ModeChangeMethod mode_change_method, View* view,
                   RunContext& context);
    ~HandlerObjects();
    HandlerObjects(const HandlerObjects&) = delete;
    HandlerObjects& operator=(const HandlerObjects&) = delete;

    View* view() const { return _view; }
    RunContext& context() const { return _context; }
    const ModeChangeMethod& mode_change_method() const { return _mode_change_method; }

    // The one T, made now when it does not exist yet.
    template <class T>
    std::shared_ptr<T> get() {
        return std::static_pointer_cast<T>(get(std::type_index(typeid(T))));
    }
    // The one T; nullptr while nothing has needed it.
    template <class T>
    std::shared_ptr<T> find() const {
        return std::static_pointer_cast<T>(find(std::type_index(typeid(T))));
    }

private:
    std::shared_ptr<void> get(std::type_index type);
    std::shared_ptr<void> find(std::type_index type) const;

    const std::vector<ObjectMaker>& _makers;
    ModeChangeMethod _mode_change_method;
    View* _view;
    RunContext& _context;
    // In the order of making: an object's dependencies come before it.
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> _objects;
};

}  // namespace vexmoro
