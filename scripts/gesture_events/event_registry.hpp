#pragma once
// The event registry: the fixed table from an events.json "type" name to the event class that
// implements it. A class is held as a factory that builds a new event from the entry's "args" map
// (named constructor arguments; unknown or missing names are TypeErrors).
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/named_args.hpp"

namespace vexmoro {

class GestureEvent;
class RunContext;

// Builds an event from its "args" map; events that share the running system's state take it from
// `context`.
using EventFactory = std::function<std::shared_ptr<GestureEvent>(const Value& args, RunContext& context)>;

struct EventEntry {
    std::string name;
    EventFactory factory;
};

// A new event; an event whose key set-up a subclass overrides finishes construction once it is
// whole, so the most derived set-up runs (a base constructor would only reach its own).
template <class Event, class... A>
std::shared_ptr<Event> construct_event(A&&... args) {
    auto event = std::make_shared<Event>(std::forward<A>(args)...);
    if constexpr (requires { event->finish_construction(); }) event->finish_construction();
    return event;
}

template <class Event, class... Ts, std::size_t... I>
std::shared_ptr<GestureEvent> make_event(const NamedArgs& named, RunContext& context, std::index_sequence<I...>) {
    static_assert(sizeof...(Ts) == sizeof...(I));
    if constexpr (std::is_constructible_v<Event, RunContext&, Ts...>) {
        return construct_event<Event>(context, named.template get<Ts>(I)...);
    } else {
        return construct_event<Event>(named.template get<Ts>(I)...);
    }
}

// Entry for an event class whose constructor takes `Ts...`, named by `params` (same order), after
// the run context when it takes one.
template <class Event, class... Ts>
EventEntry event_entry(const std::string& name, std::vector<Param> params = {}) {
    return EventEntry{name, [name, params](const Value& args, RunContext& context) -> std::shared_ptr<GestureEvent> {
                          NamedArgs named(name, args, params);
                          return make_event<Event, Ts...>(named, context, std::index_sequence_for<Ts...>{});
                      }};
}

class GestureEvents {
public:
    // The factory registered under `name` (exact match). Unknown names fail with a
    // ValuesRuntimeError holding "Attempt to get an undefined event :" and the name.
    static const EventFactory& get_event(const std::string& name);
    // Every registered type name, in table order.
    static std::vector<std::string> names();
};

// Adds or replaces event types while it lives (tests build events that need no camera).
class ScopedEventTypes {
public:
    explicit ScopedEventTypes(std::vector<EventEntry> entries);
    ~ScopedEventTypes();
    ScopedEventTypes(const ScopedEventTypes&) = delete;
    ScopedEventTypes& operator=(const ScopedEventTypes&) = delete;

private:
    std::vector<std::string> names_;
};

}  // namespace vexmoro
