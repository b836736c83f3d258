#include "event_mapper.hpp"

#include <algorithm>

#include "common/errors.hpp"
#include "common/formatting.hpp"
#include "common/named_args.hpp"
#include "tools/json_editors/event_editor.hpp"
#include "tools/setting.hpp"

namespace vexmoro {

namespace {

Setting events_document() {
    EventEditor editor;
    return Setting(editor.get_all_data(), editor.get_path(), "");
}

// The event of `entry` built from its "args", a map whose place in the file a refusal names.
GestureEventPtr build_event(const EventFactory& event_class, const Setting& args, RunContext& context) {
    args.as_map();
    try {
        return event_class(args, context);
    } catch (const ArgumentError& e) {
        throw TypeError((e.parameter().empty() ? args.where() : args.where(e.parameter())) + ": " + e.what());
    }
}

}  // namespace

EventMapper::EventMapper(GestureEventHandlers& event_handlers, RunContext& context)
    : _events(events_document()), _event_handlers(event_handlers), _context(context), _gesture_loader(context) {}

// The registry, the dispatcher and the events keep the texts every caller of theirs gets; a refusal
// of an entry of the file is given again after the file and the place in it.
GestureEventPtr EventMapper::_build_event(const std::string& name) {
    // Each field read names its place in the file when it is missing or of the wrong kind.
    const Setting entry = _events[name];
    const Setting type = entry["type"];
    const EventFactory* event_class = nullptr;
    try {
        event_class = &_event_classes.get_event(type.as_text());
    } catch (const ValuesRuntimeError& e) {
        throw ValuesRuntimeError(e.values(), type.where());
    }
    GestureEventPtr event = build_event(*event_class, entry["args"], _context);
    const Setting triggers = entry["triggers"];
    const TriggerFunctions functions = _get_trigger_functions(triggers);
    try {
        event->set_trigger_functions(functions);
    } catch (const BindError& e) {
        // The event, its trigger, and the handler function the file binds it to, all named.
        const ValueList& target = triggers.as_map().at(e.trigger()).as_list();
        throw BindError(printable_text(triggers.file()) + ": Unable to bind trigger " + e.trigger() + " of event " +
                        printable_text(name) + " to " + target[0].as_text() + "." + target[1].as_text() + ": " +
                        e.detail());
    } catch (const RuntimeError& e) {
        throw RuntimeError(triggers.where() + ": " + e.what());  // a trigger the class does not declare
    }
    const Setting bodyparts = entry["bodypart_names_to_type"];
    BodypartNames bodypart_names;
    for (const auto& [bodypart, part_type] : bodyparts.members()) bodypart_names[bodypart] = part_type.as_text();
    try {
        event->set_bodypart_names(bodypart_names);
    } catch (const RuntimeError& e) {
        throw RuntimeError(bodyparts.where() + ": " + e.what());
    }
    return event;
}

NameList EventMapper::switch_events_in_model(Model& model, const NameList& event_names_to_remove,
                                         const NameList& event_names_to_add, const NameList& run_order) {
    EventMap events_to_add;
    NameList gestures_to_add;
    for (const auto& name : event_names_to_add) {
        GestureEventPtr event = _build_event(name);
        events_to_add.emplace_back(name, event);
        for (const auto& gesture : event->get_all_used_gestures()) {
            if (std::find(gestures_to_add.begin(), gestures_to_add.end(), gesture) == gestures_to_add.end())
                gestures_to_add.push_back(gesture);
        }
    }
    NameList modules_left_out = _gesture_loader.add_gestures_to_model(model, gestures_to_add);
    model.switch_events(event_names_to_remove, events_to_add, run_order);
    return modules_left_out;
}

bool EventMapper::has_event(const std::string& name) const { return _events.as_map().contains(name); }

TriggerFunctions EventMapper::_get_trigger_functions(const Setting& trigger_to_name) {
    TriggerFunctions trigger_to_func;
    for (const auto& [trigger, pair] : trigger_to_name.members()) {
        // The pair is the dispatcher's two arguments; another count is a call with wrong arguments.
        const std::vector<Setting> names = pair.elements();
        try {
            detail::check_arity("GestureEventHandlers.get_handler_func", names.size(), 2, 0);
        } catch (const TypeError& e) {
            throw TypeError(pair.where() + ": " + e.what());
        }
        const std::string& handler = names[0].as_text();
        const std::string& function = names[1].as_text();
        try {
            trigger_to_func.emplace_back(trigger, _event_handlers.get_handler_func(handler, function));
        } catch (const ValuesRuntimeError& e) {
            throw ValuesRuntimeError(e.values(), pair.where());
        } catch (const UndefinedHandlerFunctionError& e) {
            throw UndefinedHandlerFunctionError(pair.where() + ": " + e.what());
        }
    }
    return trigger_to_func;
}

}  // namespace vexmoro
