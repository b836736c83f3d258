#pragma once
// The handler dispatcher: turns a trigger's [handler name, function name] pair from events.json
// into an action. Each handler name has one row in the table (handler_dispatcher.cpp): how its
// object is made and its action table. The object is made on the first request that names the
// handler (with the objects it needs), kept, and shared by every later request, so all events
// that name a handler act on one object for as long as the dispatcher lives.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "gesture_event_handlers/handler_action_tables.hpp"
#include "gesture_event_handlers/handler_objects.hpp"

namespace vexmoro {

// A handler whose back end this machine lacks (the game controller without /dev/uinput): the
// events that bind it cannot be built, so a mode holding them cannot be used, but the system runs on.
class HandlerUnavailableError : public RuntimeError {
public:
    // `what`: the failure as the handler's requests report it; `reason`: what a person can do about it.
    HandlerUnavailableError(const std::string& what, std::string reason)
        : RuntimeError(what), _reason(std::move(reason)) {}
    const std::string& reason() const { return _reason; }

private:
    std::string _reason;
};

// A function name that a handler does not offer; its caller can say where the name was written.
class UndefinedHandlerFunctionError : public RuntimeError {
public:
    using RuntimeError::RuntimeError;
};

// One handler name: how its object is made (none for handlers without one) and how a function
// name becomes an action.
struct HandlerEntry {
    std::string name;
    std::optional<ObjectMaker> object;
    std::function<HandlerAction(HandlerObjects&, const std::string& function_name)> get_action;
};

// The action of `table` named `function_name`; otherwise an UndefinedHandlerFunctionError
// "Attempt to get an undefined event handler function:<function_name> from <handler_name>".
HandlerAction find_action(const ActionTable& table, const std::string& function_name, const std::string& handler_name);

// Row of a handler whose actions act on its one object of type T: `make` builds the object
// (std::shared_ptr<T>(HandlerObjects&)), `actions` gives its table, `on_request` (optional) runs
// on the object at every request.
template <class T, class Make>
HandlerEntry handler_entry(const std::string& name, Make make, ActionTable (*actions)(const std::shared_ptr<T>&),
                           std::function<void(T&)> on_request = {}) {
    return HandlerEntry{name, object_maker<T>(std::move(make)),
                        [name, actions, on_request](HandlerObjects& objects, const std::string& function_name) {
                            std::shared_ptr<T> object = objects.get<T>();
                            if (on_request) on_request(*object);
                            return find_action(actions(object), function_name, name);
                        }};
}

class GestureEventHandlers {
public:
    // `context`: the running system's shared state, handed to the handler objects that need it.
    GestureEventHandlers(ModeChangeMethod mode_change_method, View* view, RunContext& context);
    ~GestureEventHandlers();
    GestureEventHandlers(const GestureEventHandlers&) = delete;
    GestureEventHandlers& operator=(const GestureEventHandlers&) = delete;

    // Names without a row fail with a ValuesRuntimeError holding
    // "Attempt to get an undefined event handler:" and the name; unknown function names with an
    // UndefinedHandlerFunctionError naming the function and the handler.
    HandlerAction get_handler_func(const std::string& handler_name, const std::string& function_name);

    // The handler names with a row, in table order.
    static const std::vector<std::string>& handler_names();
    static bool handler_available(const std::string& handler_name);

    // The dispatcher's object of type T; nullptr while no request has needed it.
    template <class T>
    std::shared_ptr<T> find() const {
        return _objects.find<T>();
    }

private:
    HandlerObjects _objects;
};

}  // namespace vexmoro
