#pragma once
// One extremity trigger turned into actions: "triggered" when the trigger's gesture
// ("<trigger>_extremity") becomes active, "held" at the configured spacing while it stays, and
// "released" when it ends, with the trigger's action type, key and the count of finished cycles.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class ExtremityTriggerEvent : public SimpleGestureEvent {
public:
    static const NameSet& event_trigger_types();  // clear, set_extremity_circles, triggered, held, released
    static const NameSet& bodypart_types();       // body

    // Reads "events/exercise_events/hold_key_down_interval" and the trigger's "action" and "key".
    explicit ExtremityTriggerEvent(const std::string& extremity_name);

    void set_up() override;
    void update() override;
    bool _check_state() override;
    // Releases a trigger that is still activated (a held key goes up), then clears the circles.
    void force_deactivate() override;

    struct Info {
        bool state = false;
        bool activated = false;
        int64_t repeats = 0;
        double triggered_time = 0;  // seconds on the monotonic clock
    };

    std::string _extremity_name;
    double _hold_key_down_interval = 0;
    Value _action_type;
    Value _key;
    std::map<std::string, Info> _gesture_info_dict;

private:
    void _set_extremity_attributes();
    void _check_triggered();
    void _check_held();
    void _check_released();
    bool _slot_filled(const std::string& gesture_type) const;
    double _time_since_last_triggered(const std::string& gesture_type) const;

    // The trigger's configured action type and key travel as they are written.
    Trigger<> _set_extremity_circles{_triggers, "set_extremity_circles"};
    Trigger<std::string, Value, int64_t, Value> _triggered{_triggers, "triggered"};  // name, action, repeats, key
    Trigger<Value, Value> _held{_triggers, "held"};                                  // action, key
    Trigger<std::string, Value, int64_t, Value> _released{_triggers, "released"};    // name, action, repeats, key
    Trigger<> _clear{_triggers, "clear"};
};

}  // namespace vexmoro
