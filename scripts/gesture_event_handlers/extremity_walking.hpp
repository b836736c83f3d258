#pragma once
// The walking mode's actions: the walking key held by scan code, the four walking circles and
// the "walking" counter.
#include <cstdint>
#include <memory>
#include <string>

#include "gesture_event_handlers/handler_action_tables.hpp"
#include "gesture_event_handlers/held_keys.hpp"
#include "gesture_event_handlers/walking_overlays.hpp"

namespace vexmoro {

class ExerciseDisplay;
class ExtremityCircles;

class ExtremityWalkingActions {
public:
    ExtremityWalkingActions(std::shared_ptr<ExerciseDisplay> exercise_display,
                            std::shared_ptr<ExtremityCircles> extremity_circles);

    void walking_trigger_action(int64_t repeats, const std::string& current_key);
    void held_action(const std::string& current_key);
    void walking_release_action(const std::string& current_key);
    void extremity_trigger_action(const std::string& extremity_name, int64_t repeats);
    void extremity_release_action(const std::string& extremity_name, int64_t repeats);
    // Each overlay once, until this handler clears it.
    void set_displays();
    // Clears what this handler shows and releases every key it holds.
    void clear_display();

    const HeldKeys& held_keys() const { return _keys; }

private:
    WalkingOverlays _overlays;
    HeldKeys _keys;
};

ActionTable extremity_walking_actions(const std::shared_ptr<ExtremityWalkingActions>& actions);

}  // namespace vexmoro
