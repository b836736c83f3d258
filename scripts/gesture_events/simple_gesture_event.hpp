#pragma once
// The base of the standard events: the trigger table, the body-part name map and the gesture slots
// (body-part type -> gesture name -> the active gesture or nullptr), kept up to date by the notices.
#include <map>
#include <string>

#include "core/gesture.hpp"
#include "core/gesture_event.hpp"
#include "gesture_events/trigger.hpp"

namespace vexmoro {

// Body-part type -> gesture name -> active gesture (nullptr when none).
using GestureSlots = std::map<std::string, std::map<std::string, GesturePtr>>;

class SimpleGestureEvent : public GestureEvent {
public:
    SimpleGestureEvent(NameSet gesture_types, NameSet event_trigger_types, NameSet bodypart_types);

    // Binds all given actions or, when a name is not a declared trigger, none of them
    // (RuntimeError "Unable to add trigger to event. <name> not defined in event class."). Each
    // action is bound to every call form of its trigger once, here; an action that cannot take
    // what a form passes fails with a BindError naming the trigger. A declared trigger the class
    // never fires takes any action.
    void set_trigger_functions(const TriggerFunctions& funcs) override;
    // Fails with RuntimeError when a declared body-part type is not given; extra types are fine.
    void set_bodypart_names(const BodypartNames& name_to_type) override;
    // Runs _check_state, then answers _state.
    bool get_state() override;
    void notify_gesture_activated(const GesturePtr& gesture) override;
    void notify_gesture_deactivated(const GesturePtr& gesture) override;

    // Recomputes _state from the slots; NotImplementedError("") here.
    virtual bool _check_state();
    // The slot map itself.
    GestureSlots& get_all_gestures() { return _gestures; }

protected:
    // The slot a notice about the gesture addresses; nullptr when the event does not watch it.
    GesturePtr* _find_slot(const GesturePtr& gesture);

    bool _state = false;
    // The typed triggers the class fires, by name; unbound until the events file binds them.
    TriggerTable _triggers;
    BodypartNames _bodypart_name_to_type;
    // Built by each event class's constructor.
    GestureSlots _gestures;
};

}  // namespace vexmoro
