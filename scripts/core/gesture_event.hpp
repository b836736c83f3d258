#pragma once
// The interface of every event detector: trigger and body-part binding, set-up, per-frame update,
// state, forced deactivation, gesture notices and the name sets it uses.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/value.hpp"
#include "core/gesture.hpp"
#include "core/handler_action.hpp"
#include "core/position.hpp"

namespace vexmoro {

// Trigger name -> handler action, in the order the events file gives them.
using TriggerFunctions = std::vector<std::pair<std::string, HandlerAction>>;

// Body-part (tracker) name -> body-part type ("Left" -> "dom_hand").
using BodypartNames = std::map<std::string, std::string>;

class GestureEvent {
public:
    GestureEvent(NameSet gesture_types, NameSet event_trigger_types, NameSet bodypart_types);
    virtual ~GestureEvent() = default;
    GestureEvent(const GestureEvent&) = delete;
    GestureEvent& operator=(const GestureEvent&) = delete;

    // Abstract operations: the base versions throw NotImplementedError("").
    virtual void set_trigger_functions(const TriggerFunctions& funcs);
    virtual void set_bodypart_names(const BodypartNames& bodypart_names);
    // Hook: one-time preparation when the model switches the event in.
    virtual void set_up() {}
    virtual void update();
    virtual bool get_state();
    // Hook: finish what the event started (release held buttons) when it is switched out.
    virtual void force_deactivate() {}
    virtual void notify_gesture_activated(const GesturePtr& gesture);
    virtual void notify_gesture_deactivated(const GesturePtr& gesture);

    // The gesture names the event uses; the model indexes the event under them.
    virtual NameSet get_all_used_gestures() const { return _gesture_types; }
    virtual NameSet get_event_trigger_types() const { return _event_trigger_types; }
    virtual NameSet get_bodypart_types() const { return _bodypart_types; }

protected:
    NameSet _gesture_types;
    NameSet _event_trigger_types;
    NameSet _bodypart_types;
};

using GestureEventPtr = std::shared_ptr<GestureEvent>;

}  // namespace vexmoro
