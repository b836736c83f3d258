#pragma once
// The actions of the extremity-trigger events: a held key from trigger to release, or a key
// press or a mouse click at the release, and the trigger's circle coloured and counted.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/value.hpp"
#include "gesture_event_handlers/handler_action_tables.hpp"
#include "gesture_event_handlers/pydirect_directx_actions.hpp"

namespace vexmoro {

class ExtremityCircles;

class ExtremityActions {
public:
    explicit ExtremityActions(std::shared_ptr<ExtremityCircles> extremity_circles);

    // Once until cleared: circles for the listed triggers, or for every activated trigger.
    void set_extremity_circles(const std::optional<std::vector<std::string>>& extremities = std::nullopt);
    void trigger_action(const std::string& extremity, const Value& action_type, int64_t repeats = 0,
                        const Value& key = Value());
    void held_action(const Value& action_type, const Value& key = Value());
    void release_action(const std::string& extremity, const Value& action_type, int64_t repeats = 0,
                        const Value& key = Value());
    void clear_extremity_circles();

    bool displaying() const { return _circles_displaying; }

private:
    std::shared_ptr<ExtremityCircles> _extremity_circles;
    pydirect_directx_actions::Keyboard _keyboard;
    pydirect_directx_actions::Clicker _clicker;
    bool _circles_displaying = false;
};

// Function name -> action, for the handler name "ExtremityActions".
ActionTable extremity_actions(const std::shared_ptr<ExtremityActions>& actions);

}  // namespace vexmoro
