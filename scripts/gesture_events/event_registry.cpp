#include "gesture_events/event_registry.hpp"

#include <map>

// Event families: one include per file of this folder.

namespace vexmoro {

namespace {

// One line per event class, grouped by family. The type name is the class name; the parameter
// names are the constructor's, in order, e.g.
//   event_entry<SpeechEvent, std::string, Value, std::string>("SpeechEvent", {"phrase", "hotkey_combo", "action_type"}),
// Family bases (MouthTriggerEvent, FpsModeEvent, GamepadModeEvent, SimpleGestureEvent) are never listed.
std::vector<EventEntry> build_table() {
    return {
    };
}

const std::vector<EventEntry>& table() {
    static const std::vector<EventEntry> entries = build_table();
    return entries;
}

const std::map<std::string, const EventEntry*>& index() {
    static const std::map<std::string, const EventEntry*> by_name = [] {
        std::map<std::string, const EventEntry*> m;
        for (const auto& e : table()) m.emplace(e.name, &e);
        return m;
    }();
    return by_name;
}

}  // namespace

const EventFactory& GestureEvents::get_event(const std::string& name) {
    auto it = index().find(name);
    if (it == index().end()) throw ValuesRuntimeError({Value("Attempt to get an undefined event :"), Value(name)});
    return it->second->factory;
}

std::vector<std::string> GestureEvents::names() {
    std::vector<std::string> out;
    for (const auto& e : table()) out.push_back(e.name);
    return out;
}

}  // namespace vexmoro
