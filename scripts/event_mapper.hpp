#pragma once
// Builds the named events from their events.json entries (class from the registry, named
// arguments, trigger actions from the dispatcher bound to the event's typed triggers, body-part
// names), has the gesture loader add the gestures they use, and then switches the events in the
// model. Every binding is checked here, before the model changes: a trigger whose arguments the
// bound function cannot take fails with a BindError naming the event, the trigger, the handler
// and the function.
#include <string>

#include "core/gesture_event.hpp"
#include "core/model.hpp"
#include "gesture_event_handlers/handler_dispatcher.hpp"
#include "gesture_events/event_registry.hpp"
#include "gesture_loader.hpp"
#include "tools/setting.hpp"

namespace vexmoro {

class EventMapper {
public:
    // `context`: the running system's shared state, handed to the events and modules it makes.
    EventMapper(GestureEventHandlers& event_handlers, RunContext& context);

    // Builds the events to add (in the given order), then switches them in; `run_order` is the
    // frame order of the mode the model is in afterwards (Model::switch_events). Returns the modules
    // that the added events' gestures need but that cannot be had here (GestureLoader).
    NameList switch_events_in_model(Model& model, const NameList& event_names_to_remove,
                                const NameList& event_names_to_add, const NameList& run_order = {});
    // Trigger name -> action, for a "triggers" map of [handler name, function name] pairs.
    TriggerFunctions _get_trigger_functions(const Setting& trigger_to_name);
    // Whether events.json has an entry of this name.
    bool has_event(const std::string& name) const;
    // The events file, as refusals name it.
    const std::string& events_file() const { return _events.file(); }

private:
    // The event of an entry, built and bound; a refusal names the file and the place in it.
    GestureEventPtr _build_event(const std::string& name);

    Setting _events;
    GestureEvents _event_classes;
    GestureEventHandlers& _event_handlers;
    RunContext& _context;
    GestureLoader _gesture_loader;
};

}  // namespace vexmoro
