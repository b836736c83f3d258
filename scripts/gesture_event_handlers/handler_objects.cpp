/*
 * Makes handler objects on demand, one per type, and keeps them in a list searched by type.
 */
#include "gesture_event_handlers/handler_objects.hpp"

#include "common/errors.hpp"

namespace vexmoro {

HandlerObjects::HandlerObjects(const std::vector<ObjectMaker>& makers, ModeChangeMethod mode_change_method, View* view,
                               RunContext& context)
    : _makers(makers), _mode_change_method(std::move(mode_change_method)), _view(view), _context(context) {}

// Pops from the back because std::vector promises no order for destroying its elements.
HandlerObjects::~HandlerObjects() {
    while (!_objects.empty()) _objects.pop_back();
}

std::shared_ptr<void> HandlerObjects::find(std::type_index type) const {
    for (const auto& [made, object] : _objects) {
        if (made == type) return object;
    }
    return nullptr;
}

std::shared_ptr<void> HandlerObjects::get(std::type_index type) {
    if (auto object = find(type)) return object;
    for (const auto& maker : _makers) {
        if (maker.type != type) continue;
        std::shared_ptr<void> object = maker.make(*this);
        // Stored only after make returns, so dependencies made on the way come first. Makers must
        // not depend on each other in a circle, or this recursion never ends.
        _objects.emplace_back(type, object);
        return object;
    }
    throw RuntimeError(std::string("no maker for the handler object ") + type.name());
}

}  // namespace vexmoro
